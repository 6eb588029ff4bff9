// Name fields that commit when they are left: every character typed before the blur is kept, also when
// the page has not drawn the last key yet, and a redraw from above while typing keeps the draft.
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { CanvasNode } from '../canvas/model';
import { GroupFrames } from '../chrome/stage/GroupFrames';
import { ProjectSidebar } from '../chrome/ProjectSidebar';
import { PROJECT_NAME_INPUT_TEST_ID, PROJECT_NAME_TEST_ID, ProjectNameField } from '../chrome/WorkspaceHeader';
import { TEST_IDS } from '../foundation/testIds';
import { createTranslator } from '../foundation/translate';
import { NodeCardHeader } from '../node-card/NodeCardHeader';

afterEach(cleanup);

const t = createTranslator('zh');

interface Field {
  /** Renders the field and opens it. */
  open(): HTMLInputElement;
  /** Draws the field again from above with the same props. */
  redraw(): void;
  /** The names written so far. */
  written(): unknown[];
}

function cardName(): Field {
  const onUpdateNode = vi.fn();
  let editing = false;
  const node: CanvasNode = { id: 'n1', type: 'image', x: 0, y: 0, content: 'https://x/fox.png', name: 'Old' };
  const element = () => (
    <NodeCardHeader
      node={node}
      type="image"
      displayName="Old"
      showActionBar={false}
      isLight={false}
      isNameEditing={editing}
      setIsNameEditing={(next) => {
        editing = next;
        view.rerender(element());
      }}
      upload={null}
      t={t}
      showToast={vi.fn()}
      onDownloadNode={vi.fn()}
      onOpenNote={vi.fn()}
      onUpdateNode={onUpdateNode}
    />
  );
  let view: ReturnType<typeof render>;
  return {
    redraw: () => view.rerender(element()),
    open: () => {
      view = render(element());
      fireEvent.click(screen.getByTestId(TEST_IDS.canvasNodeName));
      return screen.getByLabelText('节点名称');
    },
    written: () => onUpdateNode.mock.calls.map(([, patch]) => (patch as { name?: string }).name),
  };
}

function groupName(): Field {
  const onCommit = vi.fn();
  let editing: string | null = null;
  const nodes: CanvasNode[] = [{ id: 'a', type: 'text', x: 0, y: 0, groupId: 'g1', groupName: 'Old' }];
  const element = () => (
    <GroupFrames
      nodes={nodes}
      getNodeWidth={() => 100}
      getNodeHeight={() => 100}
      nodeBorderRadius={8}
      isLight={false}
      editingGroupId={editing}
      labels={{ newGroup: 'group', saveAsTemplate: 'save', saveTemplateShort: 'save', ungroup: 'ungroup' }}
      onStartEditingGroup={(groupId) => {
        editing = groupId;
        view.rerender(element());
      }}
      onCommitGroupName={(groupId, name) => {
        onCommit(groupId, name);
        editing = null;
        view.rerender(element());
      }}
      onSaveTemplate={vi.fn()}
    />
  );
  let view: ReturnType<typeof render>;
  return {
    redraw: () => view.rerender(element()),
    open: () => {
      view = render(element());
      fireEvent.click(screen.getByText('Old'));
      return screen.getByDisplayValue('Old');
    },
    written: () => onCommit.mock.calls.filter(([, name]) => name !== null).map(([, name]) => name as string),
  };
}

function projectName(): Field {
  const onRename = vi.fn();
  const element = () => <ProjectNameField displayName="Old" chromeZoom={0.286} isLight={false} onRename={onRename} />;
  let view: ReturnType<typeof render>;
  return {
    redraw: () => view.rerender(element()),
    open: () => {
      view = render(element());
      fireEvent.click(screen.getByTestId(PROJECT_NAME_TEST_ID));
      return screen.getByTestId(PROJECT_NAME_INPUT_TEST_ID);
    },
    written: () => onRename.mock.calls.map(([name]) => name as string),
  };
}

function sidebarProjectName(): Field {
  const renameProject = vi.fn();
  const actions = {
    selectProject: vi.fn(async () => undefined),
    renameProject,
    deleteProject: vi.fn(async () => undefined),
    createProject: vi.fn(async () => undefined),
  };
  const element = () => (
    <ProjectSidebar
      isLight={false}
      width={300}
      t={t}
      projects={[{ id: 'p1', name: 'Old' }]}
      currentProjectId="p1"
      actions={actions}
      onClose={vi.fn()}
    />
  );
  let view: ReturnType<typeof render>;
  return {
    redraw: () => view.rerender(element()),
    open: () => {
      view = render(element());
      fireEvent.doubleClick(screen.getByTitle('Old'));
      return screen.getByDisplayValue('Old');
    },
    written: () => renameProject.mock.calls.map(([, name]) => name as string),
  };
}

const FIELDS: [string, () => Field][] = [
  ['card name', cardName],
  ['group name', groupName],
  ['project name in the header', projectName],
  ['project name in the project list', sidebarProjectName],
];

describe.each(FIELDS)('%s', (_name, make) => {
  it.each([
    ['a blur', (input: HTMLInputElement) => fireEvent.blur(input)],
    ['Enter', (input: HTMLInputElement) => fireEvent.keyDown(input, { key: 'Enter' })],
  ])('%s before the last key is drawn keeps every character', (_how, leave) => {
    const field = make();
    const input = field.open();
    fireEvent.change(input, { target: { value: 'Fo' } });
    act(() => {
      fireEvent.change(input, { target: { value: 'Fox' } });
      leave(input);
    });
    expect(field.written()).toEqual(['Fox']);
  });

  it('a redraw from above while typing keeps the draft, and Escape writes nothing', () => {
    const field = make();
    const input = field.open();
    fireEvent.change(input, { target: { value: 'Fox' } });
    field.redraw();
    expect(input.value).toBe('Fox');
    fireEvent.keyDown(input, { key: 'Escape' });
    fireEvent.blur(input);
    expect(field.written()).toEqual([]);
  });
});
