import js from '@eslint/js';
import tseslint from 'typescript-eslint';
import reactHooks from 'eslint-plugin-react-hooks';
import ownTableLookup from './eslint/own-table-lookup.js';

export default tseslint.config(
  { ignores: ['ui/dist/**', 'build/**', 'node_modules/**'] },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  {
    files: ['ui/**/*.{ts,tsx}', 'tests/**/*.ts'],
    plugins: { 'react-hooks': reactHooks },
    rules: {
      ...reactHooks.configs.recommended.rules,
      'no-eval': 'error',
      'no-implied-eval': 'error',
      '@typescript-eslint/no-unused-vars': ['error', { argsIgnorePattern: '^_', varsIgnorePattern: '^_' }],
      'no-restricted-properties': [
        'error',
        ...['createObjectURL', 'revokeObjectURL'].map((property) => ({
          object: 'URL',
          property,
          message: 'Object URLs are made and revoked only by ui/foundation/objectUrls.ts.',
        })),
      ],
    },
  },
  {
    // words from storage, files and answers reach these tables; tests index their own fixtures
    files: ['ui/**/*.{ts,tsx}'],
    ignores: ['ui/**/*.test.{ts,tsx}'],
    plugins: { zelk: { rules: { 'own-table-lookup': ownTableLookup } } },
    rules: { 'zelk/own-table-lookup': 'error' },
  },
  {
    // the owner of object URLs, tests that watch it, and scripts that run inside the page under test
    files: ['ui/foundation/objectUrls.ts', 'ui/**/*.test.{ts,tsx}', 'tests/e2e/**/*.ts'],
    rules: { 'no-restricted-properties': 'off' },
  },
);
