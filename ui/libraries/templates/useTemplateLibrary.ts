// The root's template list: read once at mount, written back on every change.
import { useCallback, useRef, useState } from 'react';
import { now } from '../../foundation/clock';
import {
  newTemplateId,
  readStoredTemplates,
  writeStoredTemplates,
  type NewTemplate,
  type TemplateRecord,
} from './templateRecords';

export interface SavedTemplate {
  record: TemplateRecord;
  /** False when local storage refused the list: the template lasts for this run only. */
  persisted: boolean;
}

export function useTemplateLibrary() {
  const [templates, setTemplateState] = useState<TemplateRecord[]>(readStoredTemplates);
  const latest = useRef(templates);

  const commit = useCallback((next: TemplateRecord[]) => {
    latest.current = next;
    setTemplateState(next);
    return writeStoredTemplates(next);
  }, []);

  const setTemplates = useCallback(
    (next: TemplateRecord[] | ((current: TemplateRecord[]) => TemplateRecord[])) => {
      commit(typeof next === 'function' ? next(latest.current) : next);
    },
    [commit],
  );

  const saveTemplate = useCallback(
    (template: NewTemplate): SavedTemplate => {
      const record: TemplateRecord = { ...template, id: newTemplateId(), createdAt: now() };
      return { record, persisted: commit([record, ...latest.current]) };
    },
    [commit],
  );

  const markTemplateUsed = useCallback(
    (id: string) => {
      const at = now();
      commit(latest.current.map((template) => (template.id === id ? { ...template, lastUsedAt: at } : template)));
    },
    [commit],
  );

  return { templates, setTemplates, saveTemplate, markTemplateUsed };
}

export type TemplateLibrary = ReturnType<typeof useTemplateLibrary>;
