// page.js: the page around the game: the field and the pen's outline fitted to the screen, the
// player's keys, pointer and touches, the palette, buttons and readouts, the end of a game, the
// help and the service worker. Whatever the page does to the game, it does through the program's
// own keys and pointer, so the program and the page never disagree.
'use strict';

(function () {
  const FIELD_WIDTH = 320;
  const FIELD_HEIGHT = 240;
  const byId = id => document.getElementById(id);
  const play = byId('play');
  const screen = byId('screen');
  const panel = byId('panel');
  const canvas = byId('field');
  const context = canvas.getContext('2d', { alpha: false });
  const penCanvas = byId('pen');
  const penContext = penCanvas.getContext('2d');
  const ended = byId('ended');
  const endedText = byId('ended-text');
  const confirmDialog = byId('confirm');

  // SDL 1.2 symbols of the program's keys that the page presses itself.
  const SYMBOL_RETURN = 13;
  const SYMBOL_ELEMENT_PREVIOUS = 97;   // a
  const SYMBOL_ELEMENT_NEXT = 119;      // w
  const SYMBOL_RADIUS_DOUBLE = 101;     // e
  const SYMBOL_RADIUS_HALVE = 113;      // q

  // What the player does and how, with a keyboard and on a touch screen: the help is made from
  // this table, and each page button named in it holds the key of its symbol while pressed.
  const BINDINGS = [
    { what: 'draw', keys: ['a mouse button, held', '<kbd>d</kbd>, held'], touch: 'a finger on the field' },
    { what: 'move the pen', keys: ['the mouse', 'the arrow keys (two together: a diagonal)', 'keypad <kbd>1</kbd>&ndash;<kbd>9</kbd>'],
      touch: 'the finger that draws; the circle shows the pen' },
    { what: 'choose the paint element', keys: ['<kbd>0</kbd>&ndash;<kbd>9</kbd> in the palette\'s order',
      '<kbd>a</kbd> previous, <kbd>w</kbd> next', 'a click on its swatch'], touch: 'a tap on its swatch' },
    { button: 'radius-down', symbol: SYMBOL_RADIUS_HALVE, what: 'halve the pen\'s radius',
      keys: ['<kbd>q</kbd>', 'the wheel over the field, towards you'], touch: 'the &minus; beside the radius' },
    { button: 'radius-up', symbol: SYMBOL_RADIUS_DOUBLE, what: 'double the pen\'s radius',
      keys: ['<kbd>e</kbd>', 'the wheel over the field, away from you'], touch: 'the + beside the radius' },
    { button: 'emitter', symbol: 115, what: 'switch the paint element\'s emitter off or on', keys: ['<kbd>s</kbd>'],
      touch: 'the on / off button' },
    { button: 'flow-down', symbol: 269, what: 'lower that emitter\'s flow', keys: ['keypad <kbd>&minus;</kbd>'],
      touch: 'the &minus; beside the flow' },
    { button: 'flow-up', symbol: 270, what: 'raise that emitter\'s flow', keys: ['keypad <kbd>+</kbd>'],
      touch: 'the + beside the flow' },
    { button: 'clear', symbol: 32, what: 'empty the field', keys: ['<kbd>space</kbd>'], touch: '"Clear the field"' },
    { what: 'end the game', keys: ['<kbd>Return</kbd>, then "End the game"'], touch: null },
  ];

  // SDL 1.2 key symbols by the key's place on the keyboard: the keypad gives the same
  // symbols with NumLock on or off, as in the window.
  const SYMBOLS_BY_CODE = {
    Numpad0: 256, Numpad1: 257, Numpad2: 258, Numpad3: 259, Numpad4: 260,
    Numpad5: 261, Numpad6: 262, Numpad7: 263, Numpad8: 264, Numpad9: 265,
    NumpadDecimal: 266, NumpadDivide: 267, NumpadMultiply: 268, NumpadSubtract: 269,
    NumpadAdd: 270, NumpadEnter: 271, NumpadEqual: 272,
    Enter: 13, Space: 32, Backspace: 8, Delete: 127,
    ArrowUp: 273, ArrowDown: 274, ArrowRight: 275, ArrowLeft: 276,
    Insert: 277, Home: 278, End: 279, PageUp: 280, PageDown: 281,
  };

  // True from the first frame until the game ends.
  let running = false;
  let image = null;
  let imageWords = null;
  let penShown = null;   // what the pen's outline shows: { x, y, radius }, or null

  // RGB565 to the canvas's bytes, as one little-endian word per pixel.
  const rgbaFrom565 = new Uint32Array(65536);
  for (let c = 0; c < 65536; ++c) {
    const r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
    rgbaFrom565[c] = 0xff000000 | (((b << 3) | (b >> 2)) << 16) | (((g << 2) | (g >> 4)) << 8) | ((r << 3) | (r >> 2));
  }

  function cssColorFrom565(c) {
    const word = rgbaFrom565[c & 0xffff];
    return 'rgb(' + (word & 255) + ',' + ((word >> 8) & 255) + ',' + ((word >>> 16) & 255) + ')';
  }

  // A press and release of one of the program's keys.
  function keyTap(symbol) {
    Module._web_key_post(symbol, 1);
    Module._web_key_post(symbol, 0);
  }

  // --- the fit: the field at the largest whole number of device pixels per cell that leaves
  // room for the panel, beside the field on a landscape screen and under it on a portrait one

  const PADDING = 8;                     // #play's padding, in CSS pixels
  const GAP = 12;                        // between the field and the panel
  const PANEL_UNDER_WIDTH_MAX = 800;
  const PANEL_WIDE = 560;                // from this width the palette is one row of ten
  // The most pixels a canvas may have in any browser: Safari's on iOS; chromium backs 2^28.
  const PEN_CANVAS_AREA_MAX = 4096 * 4096;
  let penCanvasShrink = 1;               // the outline canvas's pixels per device pixel

  function fit() {
    const width = document.documentElement.clientWidth;
    const height = window.innerHeight;
    const ratio = window.devicePixelRatio || 1;
    const side = width > height;
    play.dataset.layout = side ? 'side' : 'under';
    const panelWidth = side ? null : Math.min(width - 2 * PADDING, PANEL_UNDER_WIDTH_MAX);
    panel.style.width = panelWidth === null ? '' : panelWidth + 'px';
    if (panelWidth !== null && panelWidth >= PANEL_WIDE) panel.dataset.wide = ''; else delete panel.dataset.wide;
    const box = panel.getBoundingClientRect();
    // A pixel to spare, so that rounding never wraps the panel under the field.
    const roomWidth = (side ? width - 2 * PADDING - GAP - box.width : width - 2 * PADDING) - 1;
    const roomHeight = side ? height - 2 * PADDING : height - 2 * PADDING - GAP - box.height;
    const fits = Math.min(roomWidth / FIELD_WIDTH, roomHeight / FIELD_HEIGHT);   // CSS pixels per cell
    // Whole device pixels per cell keep the cells square and even; only where not even one
    // fits does the field shrink to what fits.
    const devicePixels = Math.floor(fits * ratio + 1e-6);
    const cell = devicePixels >= 1 ? devicePixels / ratio : Math.max(fits, 0.05);
    screen.style.width = FIELD_WIDTH * cell + 'px';
    screen.style.height = FIELD_HEIGHT * cell + 'px';
    // Centred, the field may start between two device pixels, and its cells would come out
    // uneven: it moves by the fraction to the nearest one.
    screen.style.left = screen.style.top = '0';
    const at = screen.getBoundingClientRect();
    const snap = position => (Math.round(position * ratio) - position * ratio) / ratio;
    screen.style.left = snap(at.left + window.scrollX) + 'px';
    screen.style.top = snap(at.top + window.scrollY) + 'px';
    // The outline's canvas at the field's drawn size in device pixels, or smaller where that is
    // more than the browser backs: a canvas beyond it paints nothing.
    const drawnWidth = FIELD_WIDTH * cell * ratio;
    const drawnHeight = FIELD_HEIGHT * cell * ratio;
    penCanvasShrink = Math.min(1, Math.sqrt(PEN_CANVAS_AREA_MAX / (drawnWidth * drawnHeight)));
    penCanvas.width = Math.max(1, Math.floor(drawnWidth * penCanvasShrink + 1e-6));
    penCanvas.height = Math.max(1, Math.floor(drawnHeight * penCanvasShrink + 1e-6));
    penShown = null;
    if (running) penShow();
  }

  window.addEventListener('resize', fit);
  fit();
  // The panel's text takes its size from the font, which may come later than the page.
  document.fonts?.ready.then(fit);

  // --- the pen's outline, on a canvas of its own over the field: the field's pixels stay the program's

  function penShow() {
    const x = Module._web_pen_x_get();
    const y = Module._web_pen_y_get();
    const radius = Module._web_pen_radius_get();
    if (penShown && penShown.x === x && penShown.y === y && penShown.radius === radius) return;
    penShown = { x, y, radius };
    const scale = penCanvas.width / FIELD_WIDTH;
    const line = Math.max(1, Math.round((window.devicePixelRatio || 1) * penCanvasShrink));
    penContext.clearRect(0, 0, penCanvas.width, penCanvas.height);
    // The circle around the disc's cells: a light line on a dark one, seen on any element.
    penContext.beginPath();
    penContext.arc((x + 0.5) * scale, (y + 0.5) * scale, (radius + 0.5) * scale, 0, 2 * Math.PI);
    penContext.lineWidth = 3 * line;
    penContext.strokeStyle = 'rgba(0, 0, 0, 0.6)';
    penContext.stroke();
    penContext.lineWidth = line;
    penContext.strokeStyle = '#ffffff';
    penContext.stroke();
    penCanvas.dataset.x = x;
    penCanvas.dataset.y = y;
    penCanvas.dataset.radius = radius;
    penCanvas.dataset.line = line;
  }

  function penHide() {
    penContext.clearRect(0, 0, penCanvas.width, penCanvas.height);
    penShown = null;
  }

  // --- the palette and the readouts: what the program says after each frame

  // The program's catalogue, read once it runs: each element's name, and its colour as the
  // field shows it. A digit key picks the element of its index.
  let elementNames = [];
  let swatches = [];

  function paletteMake() {
    const count = Module._web_elements_count_get();
    elementNames = Array.from({ length: count }, (_, index) => Module.UTF8ToString(Module._web_element_name_get(index)));
    const palette = byId('palette');
    swatches = elementNames.map((name, index) => {
      const button = document.createElement('button');
      button.type = 'button';
      button.setAttribute('aria-pressed', 'false');
      button.title = `${name} (${index})`;
      button.innerHTML = '<span class="swatch"></span><span class="name"></span>';
      button.firstChild.style.background = cssColorFrom565(Module._web_element_color_get(index));
      button.lastChild.textContent = name;
      button.addEventListener('click', () => elementChoose(index));
      palette.append(button);
      return button;
    });
    fit();
  }

  // Next-element presses posted since the program's last frame, less the previous-element ones:
  // the program takes them all in its next frame.
  let paintStepsPending = 0;

  // The program's own presses of next or previous element, the fewer way round the catalogue.
  function elementChoose(index) {
    if (!running) return;
    const count = elementNames.length;
    const current = (((Module._web_paint_element_index_get() + paintStepsPending) % count) + count) % count;
    const forward = (index - current + count) % count;
    const steps = forward <= count / 2 ? forward : forward - count;
    for (let i = 0; i < Math.abs(steps); ++i) keyTap(steps > 0 ? SYMBOL_ELEMENT_NEXT : SYMBOL_ELEMENT_PREVIOUS);
    paintStepsPending += steps;
  }

  const shown = {};
  let figuresShownAt = -Infinity;
  const FIGURES_MILLISECONDS = 500;

  // Sets a text only when it changes, so the page lays out nothing in a frame where nothing changed.
  function textSet(node, key, text) {
    if (shown[key] === text) return false;
    shown[key] = text;
    node.textContent = text;
    return true;
  }

  // 12,345: written out here, as the browser's number formatting costs a frame on its first use.
  const thousands = count => String(count).replace(/\B(?=(\d{3})+$)/g, ',');

  function readoutsShow() {
    const paint = Module._web_paint_element_index_get();
    const name = elementNames[paint] || '?';
    if (shown.paint !== paint) {
      shown.paint = paint;
      swatches.forEach((swatch, index) => swatch.setAttribute('aria-pressed', index === paint ? 'true' : 'false'));
    }
    textSet(byId('radius'), 'radius', `radius ${Module._web_pen_radius_get()}`);
    const enabled = Module._web_emitter_enabled_get();
    const flow = Math.round(Module._web_emitter_flow_get() * 100);
    const state = enabled < 0 ? `${name} has no emitter` : `${name} emitter ${enabled ? 'on' : 'off'}, flow ${flow} %`;
    if (textSet(byId('emitter-state'), 'emitter', state)) {
      const toggle = byId('emitter');
      toggle.textContent = enabled < 0 ? 'none' : enabled ? 'on' : 'off';
      toggle.setAttribute('aria-pressed', enabled > 0 ? 'true' : 'false');
      toggle.setAttribute('aria-label', enabled < 0 ? `${name} has no emitter` : `${name} emitter`);
      byId('flow-down').setAttribute('aria-label', enabled < 0 ? `Lower the flow: ${name} has no emitter` : 'Lower the flow');
      byId('flow-up').setAttribute('aria-label', enabled < 0 ? `Raise the flow: ${name} has no emitter` : 'Raise the flow');
      for (const id of ['emitter', 'flow-down', 'flow-up']) {
        byId(id).disabled = enabled < 0;
        if (enabled < 0) pageButtons.get(id).release();
      }
    }
    const now = performance.now();
    if (now - figuresShownAt >= FIGURES_MILLISECONDS) {
      figuresShownAt = now;
      textSet(byId('frame-rate'), 'rate', `${Module._web_frame_rate_get()} fps`);
      textSet(byId('particles'), 'particles', `${thousands(Module._web_particle_count_get())} particles`);
    }
  }

  // --- keys

  function keySymbol(event) {
    if (event.code in SYMBOLS_BY_CODE) return SYMBOLS_BY_CODE[event.code];
    // Letters and digits by what the layout writes, as SDL 1.2 gives them.
    const key = event.key.length === 1 ? event.key.toLowerCase() : '';
    if ((key >= 'a' && key <= 'z') || (key >= '0' && key <= '9')) return key.charCodeAt(0);
    return 0;
  }

  // How many of the page's inputs (keys, the arrows, the page's buttons) hold each symbol:
  // the game hears it go down with the first and up with the last, as it would one key.
  const symbolHolders = new Map();

  function symbolHold(symbol, down) {
    const count = (symbolHolders.get(symbol) || 0) + (down ? 1 : -1);
    if (count < 0) return;
    if (count === 0) symbolHolders.delete(symbol); else symbolHolders.set(symbol, count);
    if (running && count === (down ? 1 : 0)) Module._web_key_post(symbol, down ? 1 : 0);
  }

  // The arrow keys steer like the keypad's directions: two held together are the keypad's
  // diagonal between them, which the program's stick would not make of two straight directions.
  const ARROWS = { ArrowUp: [0, -1], ArrowDown: [0, 1], ArrowLeft: [-1, 0], ArrowRight: [1, 0] };
  const KEYPAD_BY_DIRECTION = [263, 264, 265, 260, 0, 262, 257, 258, 259];   // by (dy + 1) * 3 + dx + 1
  const arrowsHeld = new Set();
  let arrowSymbol = 0;

  function arrowsApply() {
    let dx = 0;
    let dy = 0;
    for (const code of arrowsHeld) {
      dx += ARROWS[code][0];
      dy += ARROWS[code][1];
    }
    const symbol = KEYPAD_BY_DIRECTION[(dy + 1) * 3 + dx + 1];
    if (symbol === arrowSymbol) return;
    if (arrowSymbol !== 0) symbolHold(arrowSymbol, false);
    if (symbol !== 0) symbolHold(symbol, true);
    arrowSymbol = symbol;
  }

  const isEnter = event => event.code === 'Enter' || event.code === 'NumpadEnter' || event.key === 'Enter';

  // The keys that the page answers itself; true when it has.
  function pageKeyHandle(event, down) {
    // The end dialog's own keys act on it: Tab, Enter, Escape.
    if (confirmDialog.open) return true;
    confirmClosed();
    if (!running) {
      if (down && isEnter(event) && document.body.dataset.state !== 'loading') {
        event.preventDefault();
        gameRestart();
      }
      return true;
    }
    if (down && (event.ctrlKey || event.metaKey || event.altKey)) return false;
    // Enter and space on a focused button or link press it, as anywhere else.
    if ((event.key === 'Enter' || event.key === ' ') && event.target instanceof Element &&
        event.target.closest('button, a') && !confirmDialog.contains(event.target)) return true;
    if (event.code in ARROWS) {
      event.preventDefault();
      if (down) arrowsHeld.add(event.code); else arrowsHeld.delete(event.code);
      arrowsApply();
      return true;
    }
    if (/^Digit[0-9]$/.test(event.code)) {
      event.preventDefault();
      const index = Number(event.code.slice(5));
      if (down && !event.repeat && index < elementNames.length) elementChoose(index);
      return true;
    }
    if (event.code === 'Enter') {
      event.preventDefault();
      if (down && !event.repeat) confirmOpen();
      return true;
    }
    return false;
  }

  // The keys the game has seen go down and not yet up, by their place on the keyboard,
  // each with the symbol it went down as: a key released under another value (AltGr,
  // or the layout switched while it was held) still lets go of what it pressed. A
  // shortcut with Ctrl, Alt or Meta stays the browser's, and the page's own keys are the
  // page's, but a release of a key the game holds always reaches the game, so no key
  // stays held.
  const keysHeld = new Map();

  function keyHandle(event, down) {
    const place = event.code || 'key ' + event.key;
    if (!down && keysHeld.has(place)) {
      event.preventDefault();
      symbolHold(keysHeld.get(place), false);
      keysHeld.delete(place);
      return;
    }
    if (pageKeyHandle(event, down) || !down) return;   // the page's, or a release never pressed here
    const symbol = keySymbol(event);
    if (symbol === 0 || event.ctrlKey || event.metaKey || event.altKey) return;
    event.preventDefault();
    if (keysHeld.has(place)) return;      // a repeat
    keysHeld.set(place, symbol);
    symbolHold(symbol, true);
  }

  // What the game holds of the keyboard, let go of: the releases it will not hear otherwise.
  function keysRelease() {
    for (const symbol of keysHeld.values()) symbolHold(symbol, false);
    keysHeld.clear();
    arrowsHeld.clear();
    arrowsApply();
  }

  window.addEventListener('keydown', event => keyHandle(event, true));
  window.addEventListener('keyup', event => keyHandle(event, false));

  // --- the pointer: the mouse, a pen or the first finger on the field. It draws while it is
  // over the field: a drag that leaves the field stops drawing where it crosses the edge, and
  // draws again from where it comes back. A pointer let go out of the page's sight (in
  // another tab or window, or cancelled) draws no more.

  const POINTER_BUTTON_BITS = [1, 4, 2];   // pointer event buttons: left, middle, right
  let pointerHeld = null;                  // the pointer that presses a button, if any
  let pointerInside = false;               // whether it is over the field, its buttons pressed in the game
  let pointerLast = null;                  // its last place over the field, in cells
  const pointerButtons = new Set();        // the game's buttons it holds, 1 left, 2 middle, 3 right

  // The place under the pointer, in cells, unclipped.
  function pointerPlace(event) {
    const rectangle = canvas.getBoundingClientRect();
    return [(event.clientX - rectangle.left) * FIELD_WIDTH / rectangle.width,
      (event.clientY - rectangle.top) * FIELD_HEIGHT / rectangle.height];
  }

  const inField = ([x, y]) => x >= 0 && x < FIELD_WIDTH && y >= 0 && y < FIELD_HEIGHT;

  function pointerCell([x, y]) {
    return [Math.min(Math.max(Math.floor(x), 0), FIELD_WIDTH - 1), Math.min(Math.max(Math.floor(y), 0), FIELD_HEIGHT - 1)];
  }

  // Where the way from a place over the field to one outside it crosses the field's edge.
  function edgeCrossing([x0, y0], [x1, y1]) {
    let t = 1;
    for (const [from, to, size] of [[x0, x1, FIELD_WIDTH], [y0, y1, FIELD_HEIGHT]]) {
      if (to < 0) t = Math.min(t, from / (from - to));
      else if (to >= size) t = Math.min(t, (size - from) / (to - from));
    }
    return [x0 + (x1 - x0) * t, y0 + (y1 - y0) * t];
  }

  function pointerButtonsPost(down, place) {
    const [x, y] = pointerCell(place);
    for (const button of pointerButtons) Module._web_pointer_button_post(button, down ? 1 : 0, x, y);
  }

  // The held pointer has moved to a place.
  function pointerTo(place) {
    const inside = inField(place);
    if (inside && pointerInside) {
      Module._web_pointer_motion_post(...pointerCell(place));
    } else if (inside) {
      pointerButtonsPost(true, place);   // each press moves the pen there first
      pointerInside = true;
    } else if (pointerInside) {
      pointerButtonsPost(false, edgeCrossing(pointerLast, place));
      pointerInside = false;
    }
    if (inside) pointerLast = place;
  }

  // Lets go of the held pointer: the game hears its buttons go up where it was last over the
  // field, so a pointer let go out of sight draws nothing on the way back.
  function pointerRelease() {
    if (pointerHeld === null) return;
    if (pointerInside && running) pointerButtonsPost(false, pointerLast);
    if (canvas.hasPointerCapture(pointerHeld)) canvas.releasePointerCapture(pointerHeld);
    pointerHeld = null;
    pointerInside = false;
    pointerButtons.clear();
  }

  canvas.addEventListener('pointerdown', event => {
    event.preventDefault();
    if (!running || event.button < 0 || event.button > 2) return;
    // A second finger while the first draws is ignored, like a second mouse.
    if (pointerHeld !== null && pointerHeld !== event.pointerId) return;
    const place = pointerPlace(event);
    pointerHeld = event.pointerId;
    pointerInside = true;
    pointerLast = place;
    canvas.setPointerCapture(event.pointerId);
    pointerButtons.add(event.button + 1);
    const [x, y] = pointerCell(place);
    Module._web_pointer_button_post(event.button + 1, 1, x, y);
  });

  // The pointer back over the field with no button down, where the page still holds one
  // for it: it was let go out of the page's sight.
  function pointerReturn(event) {
    if (event.buttons === 0 && pointerHeld !== null && pointerHeld === event.pointerId) pointerRelease();
  }
  canvas.addEventListener('pointerover', pointerReturn);

  canvas.addEventListener('pointermove', event => {
    pointerReturn(event);
    if (!running || (pointerHeld !== null && event.pointerId !== pointerHeld)) return;
    if (pointerHeld === null) {
      // A mouse over the field moves the pen without drawing.
      if (event.pointerType !== 'mouse') return;
      const place = pointerPlace(event);
      if (inField(place)) Module._web_pointer_motion_post(...pointerCell(place));
      return;
    }
    // Another mouse button pressed or released while one is held arrives as a move.
    if (event.button >= 0 && event.button <= 2) {
      const button = event.button + 1;
      const down = (event.buttons & POINTER_BUTTON_BITS[event.button]) !== 0;
      if (down) pointerButtons.add(button); else pointerButtons.delete(button);
      if (pointerInside) Module._web_pointer_button_post(button, down ? 1 : 0, ...pointerCell(pointerLast));
      return;
    }
    for (const moved of event.getCoalescedEvents ? event.getCoalescedEvents() : [event]) pointerTo(pointerPlace(moved));
  });

  function pointerUp(event) {
    if (event.pointerId !== pointerHeld) return;
    // A cancelled pointer names no button and no place of its own: it lets go where it last was.
    if (!running || event.type === 'pointercancel') {
      pointerRelease();
      return;
    }
    if (event.buttons === 0) {
      pointerTo(pointerPlace(event));
      pointerRelease();
      return;
    }
    const button = event.button + 1;
    if (pointerInside) Module._web_pointer_button_post(button, 0, ...pointerCell(pointerLast));
    pointerButtons.delete(button);
  }
  canvas.addEventListener('pointerup', pointerUp);
  canvas.addEventListener('pointercancel', pointerUp);
  canvas.addEventListener('contextmenu', event => event.preventDefault());

  // A page that loses the keyboard (another window) or is hidden (another tab) gets no
  // releases: the game hears them now instead of keeping the pen moving or drawing.
  window.addEventListener('blur', () => {
    keysRelease();
    pointerRelease();
  });
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState !== 'hidden') return;
    keysRelease();
    pointerRelease();
  });

  // --- the wheel over the field: a notch doubles or halves the radius, as e and q do

  const WHEEL_NOTCH_PIXELS = 50;   // a wheel's notch comes as one event of at least this much
  const WHEEL_GLIDE_PIXELS = 100;  // a touchpad's glide, in many small events, takes this much a step
  let wheelGlide = 0;

  canvas.addEventListener('wheel', event => {
    event.preventDefault();
    if (!running || event.deltaY === 0) return;
    const pixels = event.deltaY * [1, 40, 800][event.deltaMode];
    if (Math.sign(pixels) !== Math.sign(wheelGlide)) wheelGlide = 0;
    wheelGlide += pixels;
    if (Math.abs(pixels) < WHEEL_NOTCH_PIXELS && Math.abs(wheelGlide) < WHEEL_GLIDE_PIXELS) return;
    wheelGlide = 0;
    keyTap(pixels < 0 ? SYMBOL_RADIUS_DOUBLE : SYMBOL_RADIUS_HALVE);
  }, { passive: false });

  // --- the buttons: each holds its key while pressed; from the keyboard, Enter or space on a
  // focused button presses and releases it

  const pageButtons = new Map();
  for (const binding of BINDINGS.filter(b => b.button)) {
    const button = byId(binding.button);
    const symbol = binding.symbol;
    button.title = binding.keys[0].replace(/<[^>]+>/g, '').replace('&minus;', '\u2212');
    let pressedBy = null;
    const release = () => {
      if (pressedBy === null) return;
      pressedBy = null;
      symbolHold(symbol, false);
    };
    button.addEventListener('pointerdown', event => {
      event.preventDefault();
      if (!running || button.disabled || pressedBy !== null) return;
      pressedBy = event.pointerId;
      button.setPointerCapture(event.pointerId);
      symbolHold(symbol, true);
    });
    const pointerEnd = event => {
      if (event.pointerId === pressedBy) release();
    };
    button.addEventListener('pointerup', pointerEnd);
    button.addEventListener('pointercancel', pointerEnd);
    button.addEventListener('lostpointercapture', pointerEnd);
    button.addEventListener('contextmenu', event => event.preventDefault());
    button.addEventListener('click', event => {
      if (event.detail === 0 && running && !button.disabled) keyTap(symbol);
    });
    pageButtons.set(binding.button, { button, release });
  }

  // A mouse press on the panel leaves the keyboard's focus where it was, so that Return and
  // space stay the game's; the keyboard still reaches every control with Tab.
  panel.addEventListener('mousedown', event => {
    if (event.target instanceof Element && event.target.closest('button, a')) event.preventDefault();
  });

  // --- ending and starting again

  let confirmAsked = false;        // a question asked whose close the page has not acted on yet
  let focusBeforeConfirm = null;   // where the keyboard's focus was when it was asked

  // Return asks first: the program's own Return ends the game only on the answer.
  function confirmOpen() {
    keysRelease();
    pointerRelease();
    focusBeforeConfirm = document.activeElement;
    confirmAsked = true;
    confirmDialog.returnValue = '';
    confirmDialog.showModal();
    byId('confirm-end').focus();
  }

  // The question has gone: the focus goes back where it was (nowhere, if it was nowhere), and
  // the answer is acted on. The browser moves the focus off the closed question's answer only at
  // its next frame, and tells of the close only after any key that came meanwhile: that key
  // acts on it first, or it would press the answer of a question no longer asked.
  function confirmClosed() {
    if (!confirmAsked || confirmDialog.open) return;
    confirmAsked = false;
    if (confirmDialog.contains(document.activeElement)) document.activeElement.blur();
    const back = focusBeforeConfirm;
    focusBeforeConfirm = null;
    if (back && back !== document.body && back.isConnected) back.focus({ preventScroll: true });
    if (confirmDialog.returnValue === 'end' && running) keyTap(SYMBOL_RETURN);
  }

  // A held Return repeats: its repeats must not answer the question it asked.
  confirmDialog.addEventListener('keydown', event => {
    if (event.repeat) event.preventDefault();
  });
  confirmDialog.addEventListener('close', confirmClosed);

  function gameRestart() {
    window.location.reload();
  }
  byId('again').addEventListener('click', gameRestart);

  // The game hears nothing more: the page only forgets what it held.
  function gameEnd(text, state) {
    running = false;
    keysRelease();
    pointerRelease();
    penHide();
    confirmAsked = false;
    if (confirmDialog.open) confirmDialog.close();
    endedText.textContent = text;
    ended.hidden = false;
    document.body.dataset.state = state;
    byId('again').focus();
  }

  // --- full screen, where the browser offers it

  const fullscreen = byId('fullscreen');
  if (document.fullscreenEnabled && document.documentElement.requestFullscreen) {
    fullscreen.hidden = false;
    fullscreen.addEventListener('click', () => {
      const change = document.fullscreenElement ? document.exitFullscreen()
        : document.documentElement.requestFullscreen({ navigationUI: 'hide' });
      change.catch(error => console.warn(`full screen: ${error.message}`));
    });
    document.addEventListener('fullscreenchange', () => {
      fullscreen.setAttribute('aria-label', document.fullscreenElement ? 'Leave full screen' : 'Full screen');
    });
  }

  // --- help by device, from the bindings: a touch screen's, a keyboard's, or both

  function helpFill(table, column) {
    table.tBodies[0].innerHTML = BINDINGS.filter(binding => binding[column])
      .map(binding => `<tr><th>${binding.what}</th><td>${[].concat(binding[column]).join('; ')}</td></tr>`).join('');
  }
  helpFill(byId('help-touch'), 'touch');
  helpFill(byId('help-keys'), 'keys');
  const touchScreen = window.matchMedia('(any-pointer: coarse)');
  const keyboardAndMouse = window.matchMedia('(any-pointer: fine)');
  function helpShow() {
    byId('help-touch').hidden = !touchScreen.matches;
    byId('help-keys').hidden = !keyboardAndMouse.matches && touchScreen.matches;
  }
  touchScreen.addEventListener('change', helpShow);
  keyboardAndMouse.addEventListener('change', helpShow);
  helpShow();

  // --- the service worker: the page's files kept for a visit without the network

  if ('serviceWorker' in navigator && window.isSecureContext) {
    window.addEventListener('load', () => {
      navigator.serviceWorker.register('sw.js').catch(error => console.warn(`no offline play: ${error.message}`));
    });
  }

  // --- what the program calls

  window.Module = {
    print: line => console.log(line),
    printErr: line => console.error(line),
    grittleVideoModeSet(width, height) {
      canvas.width = width;
      canvas.height = height;
      image = context.createImageData(width, height);
      imageWords = new Uint32Array(image.data.buffer);
    },
    grittlePresent(pixels) {
      const source = Module.HEAPU16.subarray(pixels >> 1, (pixels >> 1) + imageWords.length);
      for (let i = 0; i < imageWords.length; ++i) imageWords[i] = rgbaFrom565[source[i]];
      context.putImageData(image, 0, 0);
      if (document.body.dataset.state === 'loading') {
        running = true;
        document.body.dataset.state = 'running';
        // The frame-rate counter has its twenty frames by the first figures.
        figuresShownAt = performance.now();
        paletteMake();
      }
      paintStepsPending = 0;
      readoutsShow();
      penShow();
    },
    grittleEnded() {
      gameEnd('The game has ended.', 'ended');
    },
    // An assertion, or a module that cannot be loaded: the page says so instead of
    // showing a field that no longer moves.
    onAbort(what) {
      gameEnd('The game stopped: ' + what, 'stopped');
    },
  };
})();
