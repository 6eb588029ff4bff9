// The workspace's model list at start-up: the catalogue in the stored order, with the stored relay
// settings and this session's relay keys. The keychain is not touched here (no password prompt).
import { defaultModelCatalog, type ModelDefinition } from './catalog';
import { getSessionModelApiKey } from './modelApiKeys';
import { sortModelsByStoredOrder } from './modelOrder';
import { applyStoredRelaySettings } from './relays';

export function loadStartupModelList(): ModelDefinition[] {
  return applyStoredRelaySettings(sortModelsByStoredOrder(defaultModelCatalog)).map((model) => {
    const apiKey = getSessionModelApiKey(model.id);
    return apiKey ? { ...model, apiKey } : model;
  });
}
