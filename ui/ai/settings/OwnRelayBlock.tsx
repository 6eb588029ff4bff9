// The own-relay settings of one model (desktop shell only): address, protocol, relay model id and
// the key with its session copy and keychain buttons.
import { useLanguage } from '../../foundation/language';
import { TEST_IDS } from '../../foundation/testIds';
import type { ModelDefinition, RelayProtocolId } from '../catalog';
import { normalizeRelayProtocol, relayProtocolInfo, relayProtocols, relaySubmitAddress } from '../relays';
import { SETTINGS_TEXTS as T } from './texts';

export type RelayEdit = Partial<
  Pick<ModelDefinition, 'customRelayEnabled' | 'apiEndpoint' | 'customRelayProtocol' | 'customRelayModelId' | 'apiKey'>
>;

export interface OwnRelayBlockProps {
  model: ModelDefinition;
  isLight: boolean;
  keychainBusy: boolean;
  onEdit: (edit: RelayEdit) => void;
  onKeyTyped: (value: string) => void;
  onKeyFieldLeft: () => void;
  onSaveToKeychain: () => void;
  onLoadFromKeychain: () => void;
}

/** The submit address, or '' while the address is empty or invalid. */
function submitAddressOf(address: string, protocol: RelayProtocolId): string {
  try {
    return relaySubmitAddress(address, protocol);
  } catch {
    return '';
  }
}

export function OwnRelayBlock({
  model,
  isLight,
  keychainBusy,
  onEdit,
  onKeyTyped,
  onKeyFieldLeft,
  onSaveToKeychain,
  onLoadFromKeychain,
}: OwnRelayBlockProps) {
  const { t } = useLanguage();
  const enabled = model.customRelayEnabled === true;
  const isVideo = model.category === 'video';
  const protocol = normalizeRelayProtocol(model.customRelayProtocol);
  const protocolInfo = relayProtocolInfo(protocol);
  const submitAddress = isVideo ? submitAddressOf(model.apiEndpoint ?? '', protocol) : '';
  const muted = isLight ? 'text-zinc-500' : 'text-zinc-400';
  const field = `w-full rounded-md border px-2 py-1.5 text-xs outline-none ${
    isLight ? 'border-black/10 bg-white' : 'border-white/10 bg-white/5'
  }`;
  const button = `rounded-md border px-2.5 py-1 text-xs disabled:opacity-50 ${isLight ? 'border-black/10' : 'border-white/15'}`;
  const hint = `text-[11px] leading-snug ${muted}`;

  return (
    <div
      data-testid={TEST_IDS.modelSettingsRelayBlock}
      className={`flex flex-col gap-2.5 rounded-lg border p-3 ${isLight ? 'border-black/10' : 'border-white/10'}`}
    >
      <div className="flex items-center gap-2">
        <div className="flex min-w-0 flex-1 flex-col">
          <span className="text-sm font-medium">{T.relayTitle}</span>
          <span className={`text-xs ${muted}`}>{T.relaySubtitle}</span>
        </div>
        <button
          type="button"
          role="switch"
          aria-checked={enabled}
          aria-label={T.relayTitle}
          data-testid={TEST_IDS.modelSettingsRelaySwitch}
          onClick={() => onEdit({ customRelayEnabled: !enabled })}
          className={`relative h-5 w-9 rounded-full transition-colors ${enabled ? 'bg-sky-500' : isLight ? 'bg-zinc-300' : 'bg-zinc-600'}`}
        >
          <span
            className={`absolute top-0.5 h-4 w-4 rounded-full bg-white transition-all ${enabled ? 'left-[18px]' : 'left-0.5'}`}
          />
        </button>
      </div>
      {enabled && (
        <>
          <label className="flex flex-col gap-1 text-xs">
            {t('baseUrl')}
            <input
              data-testid={TEST_IDS.modelSettingsRelayBaseUrl}
              className={field}
              value={model.apiEndpoint ?? ''}
              placeholder={T.baseUrlPlaceholder}
              spellCheck={false}
              onChange={(event) => onEdit({ apiEndpoint: event.target.value })}
            />
            <span className={hint}>{T.baseUrlHint}</span>
          </label>
          {isVideo && (
            <label className="flex flex-col gap-1 text-xs">
              {T.protocolLabel}
              <select
                data-testid={TEST_IDS.modelSettingsRelayProtocol}
                className={field}
                value={protocol}
                onChange={(event) => onEdit({ customRelayProtocol: normalizeRelayProtocol(event.target.value) })}
              >
                {relayProtocols.map((entry) => (
                  <option key={entry.id} value={entry.id}>
                    {entry.label}
                  </option>
                ))}
              </select>
              <span className={hint}>{protocolInfo.hint}</span>
              {submitAddress && (
                <span
                  data-testid={TEST_IDS.modelSettingsRelaySubmitAddress}
                  title={T.submitAddressTitle}
                  className={`${hint} break-all`}
                >
                  {T.submitAddress}
                  {submitAddress}
                </span>
              )}
            </label>
          )}
          <label className="flex flex-col gap-1 text-xs">
            {T.relayModelIdLabel}
            <input
              data-testid={TEST_IDS.modelSettingsRelayModelId}
              className={field}
              value={model.customRelayModelId ?? ''}
              placeholder={
                isVideo ? protocolInfo.modelPlaceholder : T.relayModelIdExample + (model.modelId || model.id)
              }
              spellCheck={false}
              onChange={(event) => onEdit({ customRelayModelId: event.target.value })}
            />
            <span className={hint}>{T.relayModelIdHint}</span>
          </label>
          <label className="flex flex-col gap-1 text-xs">
            {t('apiKeyLabel')}
            <input
              data-testid={TEST_IDS.modelSettingsRelayApiKey}
              className={field}
              type="password"
              autoComplete="off"
              value={model.apiKey ?? ''}
              placeholder={T.apiKeyPlaceholder}
              spellCheck={false}
              onChange={(event) => onKeyTyped(event.target.value)}
              onBlur={onKeyFieldLeft}
            />
          </label>
          <div className="flex gap-2">
            <button
              type="button"
              data-testid={TEST_IDS.modelSettingsKeychainSave}
              className={button}
              disabled={keychainBusy || !(model.apiKey ?? '').trim()}
              onClick={onSaveToKeychain}
            >
              {T.keychainSave}
            </button>
            <button
              type="button"
              data-testid={TEST_IDS.modelSettingsKeychainLoad}
              className={button}
              disabled={keychainBusy}
              onClick={onLoadFromKeychain}
            >
              {T.keychainLoad}
            </button>
          </div>
          <span className={hint}>{T.sessionKeyHint}</span>
          <span className={hint}>{T.noFallbackHint}</span>
        </>
      )}
    </div>
  );
}
