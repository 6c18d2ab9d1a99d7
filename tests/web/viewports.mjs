// viewports.mjs: the screens the page is played on, in CSS pixels, with their device pixel
// ratios; phones and tablets take touches.
const touch = { isMobile: true, hasTouch: true };

export const VIEWPORTS = [
  ['laptop-1366x657', { width: 1366, height: 657, deviceScaleFactor: 1 }],
  ['laptop-1536x730', { width: 1536, height: 730, deviceScaleFactor: 1.25 }],
  ['laptop-1280x800', { width: 1280, height: 800, deviceScaleFactor: 2 }],
  ['tablet-landscape-1180x820', { width: 1180, height: 820, deviceScaleFactor: 2, ...touch }],
  ['phone-landscape-844x390', { width: 844, height: 390, deviceScaleFactor: 3, ...touch }],
  ['desktop-1920x1080', { width: 1920, height: 1080, deviceScaleFactor: 1 }],
  ['phone-portrait-390x844', { width: 390, height: 844, deviceScaleFactor: 3, ...touch }],
  ['tablet-portrait-820x1180', { width: 820, height: 1180, deviceScaleFactor: 2, ...touch }],
  ['phone-portrait-360x640', { width: 360, height: 640, deviceScaleFactor: 3, ...touch }],
  ['desktop-1024x768', { width: 1024, height: 768, deviceScaleFactor: 1 }],
  ['desktop-2560x1440', { width: 2560, height: 1440, deviceScaleFactor: 1 }],
];
