// A table written as an object literal and typed with a string index (`Record<string, …>`,
// `{ [key: string]: … }`) is looked up with words from anywhere, storage, files and server answers
// among them; a plain `TABLE[word]` then reaches what every object inherits ("constructor",
// "toString", "__proto__"). Such a lookup must go through `ownEntry`, `Object.hasOwn` or a table
// without a prototype.

const INDEX_WRAPPERS = new Set(['Readonly', 'Partial', 'Required']);

function typeName(node) {
  return node?.type === 'TSTypeReference' && node.typeName.type === 'Identifier' ? node.typeName.name : null;
}

function typeArguments(node) {
  return (node.typeArguments ?? node.typeParameters)?.params ?? [];
}

/** Whether a type annotation admits any string as a key. */
function hasStringIndex(type) {
  if (!type) return false;
  const name = typeName(type);
  if (name === 'Record') return typeArguments(type)[0]?.type === 'TSStringKeyword';
  if (name && INDEX_WRAPPERS.has(name)) return hasStringIndex(typeArguments(type)[0]);
  if (type.type === 'TSTypeLiteral') {
    return type.members.some(
      (member) =>
        member.type === 'TSIndexSignature' &&
        member.parameters.some((parameter) => parameter.typeAnnotation?.typeAnnotation.type === 'TSStringKeyword'),
    );
  }
  return false;
}

function unwrap(expression) {
  let current = expression;
  while (current && ['TSAsExpression', 'TSSatisfiesExpression', 'TSNonNullExpression'].includes(current.type)) {
    current = current.expression;
  }
  return current;
}

/** An object literal, or one handed to `Object.freeze`. */
function isObjectLiteral(expression) {
  const value = unwrap(expression);
  if (value?.type === 'ObjectExpression') return true;
  return (
    value?.type === 'CallExpression' &&
    value.callee.type === 'MemberExpression' &&
    value.callee.object.type === 'Identifier' &&
    value.callee.object.name === 'Object' &&
    value.callee.property.type === 'Identifier' &&
    value.callee.property.name === 'freeze' &&
    unwrap(value.arguments[0])?.type === 'ObjectExpression'
  );
}

function isStringIndexTable(definition) {
  const declarator = definition?.node;
  if (declarator?.type !== 'VariableDeclarator' || declarator.id.type !== 'Identifier') return false;
  if (!isObjectLiteral(declarator.init)) return false;
  // `satisfies Record<string, …>` keeps the literal keys in the type, so only `as` widens
  const castType = declarator.init.type === 'TSAsExpression' ? declarator.init.typeAnnotation : null;
  return hasStringIndex(declarator.id.typeAnnotation?.typeAnnotation) || hasStringIndex(castType);
}

const isFixedKey = (property) =>
  property.type === 'Literal' || (property.type === 'TemplateLiteral' && property.expressions.length === 0);

function isWriteTarget(member) {
  const parent = member.parent;
  if (parent.type === 'AssignmentExpression' && parent.left === member) return true;
  if (parent.type === 'UpdateExpression') return true;
  return parent.type === 'UnaryExpression' && parent.operator === 'delete';
}

/** A call that is handed the table: `Object.hasOwn(T, k)`, `….hasOwnProperty.call(T, k)`, `has(T, k)`. */
function callsWithTable(node, tableName) {
  let found = false;
  const visit = (current) => {
    if (found || !current || typeof current.type !== 'string') return;
    if (current.type === 'CallExpression') {
      const [first] = current.arguments;
      if (first?.type === 'Identifier' && first.name === tableName) {
        found = true;
        return;
      }
    }
    for (const key of Object.keys(current)) {
      if (key === 'parent') continue;
      const child = current[key];
      if (Array.isArray(child)) child.forEach(visit);
      else if (child && typeof child.type === 'string') visit(child);
    }
  };
  visit(node);
  return found;
}

/** The lookup sits where a test over the same table has already passed. */
function isGuarded(member, tableName) {
  let child = member;
  for (let parent = member.parent; parent; child = parent, parent = parent.parent) {
    if (parent.type === 'ConditionalExpression' && parent.test !== child && callsWithTable(parent.test, tableName)) {
      return true;
    }
    if (parent.type === 'LogicalExpression' && parent.right === child && callsWithTable(parent.left, tableName)) {
      return true;
    }
    if (parent.type === 'IfStatement' && parent.test !== child && callsWithTable(parent.test, tableName)) return true;
    if (parent.type.startsWith('Function') || parent.type === 'ArrowFunctionExpression') return false;
  }
  return false;
}

function findVariable(scope, name) {
  for (let current = scope; current; current = current.upper) {
    const variable = current.set.get(name);
    if (variable) return variable;
  }
  return null;
}

export default {
  meta: {
    type: 'problem',
    docs: { description: 'Look up string-indexed constant tables by own entries only' },
    messages: {
      inherited:
        '"{{table}}[…]" can reach inherited members such as "constructor"; use ownEntry({{table}}, key) or Object.hasOwn.',
    },
    schema: [],
  },
  create(context) {
    return {
      'MemberExpression[computed=true]'(member) {
        if (isFixedKey(member.property) || isWriteTarget(member)) return;
        const object = unwrap(member.object);
        if (object.type !== 'Identifier') return;
        const variable = findVariable(context.sourceCode.getScope(member), object.name);
        const definition = variable?.defs[0];
        // `(TABLE as Record<string, …>)[word]` widens a literal table to any word
        const widened =
          member.object.type === 'TSAsExpression' &&
          hasStringIndex(member.object.typeAnnotation) &&
          definition?.node.type === 'VariableDeclarator' &&
          isObjectLiteral(definition.node.init);
        if (!widened && !isStringIndexTable(definition)) return;
        if (isGuarded(member, object.name)) return;
        context.report({ node: member, messageId: 'inherited', data: { table: object.name } });
      },
    };
  },
};
