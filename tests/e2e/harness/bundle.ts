// Bundles one interface module into a script that sets a global, for pages that test plain modules
// without the whole interface (a blank page in Chromium, the host's own page under WebDriver).
import { rolldown } from 'rolldown';

export async function bundleModuleAsGlobal(entry: string, globalName: string): Promise<string> {
  const bundle = await rolldown({ input: entry, logLevel: 'silent' });
  try {
    const { output } = await bundle.generate({ format: 'iife', name: globalName });
    return output[0].code;
  } finally {
    await bundle.close();
  }
}
