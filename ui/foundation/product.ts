// The product title shown by the interface: the name and the version of this build.
import { version } from '../../package.json';

export const PRODUCT_VERSION: string = version;
export const PRODUCT_TITLE = `Zelk ${PRODUCT_VERSION}`;
