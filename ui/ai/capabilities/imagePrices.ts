// Estimated provider price of one image, in the provider's currency unit.

/** By the model id the request is made with. */
export const imagePriceByRequestModel: Readonly<Record<string, number>> = {
  'gpt-image-2-all': 0.04,
  'gpt-image-2': 0.04,
  'gpt-image-2-official-mix': 0.3,
  'gpt-image-2-azure-special': 0.3,
  'gpt-image-2-2k': 0.3,
  'gpt-image-2-4k': 0.3,
  'gemini-3.1-flash-lite-image': 0.1,
  'nano-banana': 0.039,
  'gemini-2.5-flash-image': 0.039,
  'nano-banana-2': 0.067,
  'nano-banana-2-2k': 0.101,
  'nano-banana-2-4k': 0.151,
  'gemini-3.1-flash-image-preview': 0.067,
  'gemini-3.1-flash-image-preview-2k': 0.101,
  'gemini-3.1-flash-image-preview-4k': 0.151,
  'nano-banana-pro': 0.134,
  'nano-banana-pro-2k': 0.134,
  'nano-banana-pro-4k': 0.24,
  'mj-v7': 0.2,
  'mj-v8.1': 0.2,
  'mj-niji7': 0.2,
  'seedream-v5-pro': 0.09,
};

/** By logical model and tier, for request ids the first table lacks. */
export const imagePriceByResolution: Readonly<Record<string, Readonly<Record<string, number>>>> = {
  'gpt-image-2': { '1K': 0.04, '2K': 0.3, '4K': 0.3 },
  'gemini-3.1-flash-lite-image': { '1K': 0.1 },
  'nano-banana': { '1K': 0.039 },
  'nano-banana-2': { '1K': 0.067, '2K': 0.101, '4K': 0.151 },
  'nano-banana-pro': { '1K': 0.134, '2K': 0.134, '4K': 0.24 },
  'mj-v7': { '1K': 0.2 },
  'mj-v8.1': { '1K': 0.2 },
  'mj-niji7': { '1K': 0.2 },
  'seedream-v5-pro': { '2K': 0.09 },
};
