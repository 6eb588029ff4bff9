// The assistant panel is loaded when it is first opened; the dock renders this lazy component.
import { lazy } from 'react';

export const LazyCopilotSidebar = lazy(() => import('./CopilotSidebar').then((m) => ({ default: m.CopilotSidebar })));
