// page.js: the page around the game: the canvas, the player's keys, pointer and touches, the buttons and the statistics.
'use strict';

(function () {
  const canvas = document.getElementById('field');
  const context = canvas.getContext('2d', { alpha: false });
  const statistics = document.getElementById('statistics');
  const elementName = document.getElementById('element-name');
  const elementSwatch = document.getElementById('element-swatch');
  const ended = document.getElementById('ended');
  const endedText = document.getElementById('ended-text');

  // The paint elements in the catalogue's order.
  const ELEMENT_NAMES = ['nothing', 'wall', 'sand', 'water', 'oil', 'salt', 'salt water', 'steam', 'plant', 'fire'];
  const STATISTICS_LINES = 4;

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

  let running = true;
  let image = null;
  let imageWords = null;
  let paintShown = -1;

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

  function paintElementShow() {
    const index = Module._web_paint_element_index_get();
    if (index === paintShown) return;
    paintShown = index;
    elementName.textContent = ELEMENT_NAMES[index] || '?';
    elementSwatch.style.background = cssColorFrom565(Module._web_element_color_get(index));
  }

  function statisticsLine(line) {
    console.log(line);
    const lines = (statistics.textContent ? statistics.textContent.split('\n') : []).concat(line);
    statistics.textContent = lines.slice(-STATISTICS_LINES).join('\n');
  }

  // --- keys

  function keySymbol(event) {
    if (event.code in SYMBOLS_BY_CODE) return SYMBOLS_BY_CODE[event.code];
    // Letters and digits by what the layout writes, as SDL 1.2 gives them.
    const key = event.key.length === 1 ? event.key.toLowerCase() : '';
    if ((key >= 'a' && key <= 'z') || (key >= '0' && key <= '9')) return key.charCodeAt(0);
    return 0;
  }

  // How many of the page's inputs (keys, the page's buttons) hold each symbol: the game
  // hears it go down with the first and up with the last, as it would one key.
  const symbolHolders = new Map();

  function symbolHold(symbol, down) {
    const count = (symbolHolders.get(symbol) || 0) + (down ? 1 : -1);
    if (count < 0) return;
    if (count === 0) symbolHolders.delete(symbol); else symbolHolders.set(symbol, count);
    if (running && count === (down ? 1 : 0)) Module._web_key_post(symbol, down ? 1 : 0);
  }

  // The keys the game has seen go down and not yet up, by their place on the keyboard,
  // each with the symbol it went down as: a key released under another value (AltGr,
  // or the layout switched while it was held) still lets go of what it pressed. A
  // shortcut with Ctrl, Alt or Meta stays the browser's, but a release always reaches
  // the game, so no key stays held.
  const keysHeld = new Map();

  function keyHandle(event, down) {
    if (!running) return;
    const place = event.code || 'key ' + event.key;
    if (!down) {
      if (!keysHeld.has(place)) return;   // a release never pressed here
      event.preventDefault();
      symbolHold(keysHeld.get(place), false);
      keysHeld.delete(place);
      return;
    }
    const symbol = keySymbol(event);
    if (symbol === 0 || event.ctrlKey || event.metaKey || event.altKey) return;
    event.preventDefault();
    if (keysHeld.has(place)) return;      // a repeat
    keysHeld.set(place, symbol);
    symbolHold(symbol, true);
  }

  function keysRelease() {
    for (const symbol of keysHeld.values()) symbolHold(symbol, false);
    keysHeld.clear();
  }

  window.addEventListener('keydown', event => keyHandle(event, true));
  window.addEventListener('keyup', event => keyHandle(event, false));

  // --- the pointer: the mouse, a pen or the first finger on the field

  const POINTER_BUTTON_BITS = [1, 4, 2];   // pointer event buttons: left, middle, right
  let pointerHeld = null;                  // the pointer that presses a button, if any
  const pointerButtonsDown = new Set();    // the game's buttons, 1 to 3, it has seen go down and not up
  let pointerAt = [0, 0];                  // the cell of the last press or release

  function pointerCell(event) {
    const rectangle = canvas.getBoundingClientRect();
    const x = Math.floor((event.clientX - rectangle.left) * canvas.width / rectangle.width);
    const y = Math.floor((event.clientY - rectangle.top) * canvas.height / rectangle.height);
    return [Math.min(Math.max(x, 0), canvas.width - 1), Math.min(Math.max(y, 0), canvas.height - 1)];
  }

  function pointerButtonPost(button, down, x, y) {
    if (down === pointerButtonsDown.has(button)) return;
    if (down) pointerButtonsDown.add(button); else pointerButtonsDown.delete(button);
    pointerAt = [x, y];
    if (running) Module._web_pointer_button_post(button, down ? 1 : 0, x, y);
  }

  function pointerButton(event, down) {
    pointerButtonPost(event.button + 1, down, ...pointerCell(event));
  }

  // A page hidden or left while a button is down hears no release, and a cancelled
  // pointer names no button: the game hears the releases now, where the pointer last
  // pressed or let go.
  function pointerButtonsRelease() {
    for (const button of [...pointerButtonsDown]) pointerButtonPost(button, false, ...pointerAt);
    if (pointerHeld !== null && canvas.hasPointerCapture(pointerHeld)) canvas.releasePointerCapture(pointerHeld);
    pointerHeld = null;
  }

  canvas.addEventListener('pointerdown', event => {
    event.preventDefault();
    if (!running || event.button < 0 || event.button > 2) return;
    // A second finger while the first draws is ignored, like a second mouse.
    if (pointerHeld !== null && pointerHeld !== event.pointerId) return;
    pointerHeld = event.pointerId;
    canvas.setPointerCapture(event.pointerId);
    pointerButton(event, true);
  });

  // The pointer back over the field with no button down, where the page still holds
  // one for it: it was let go out of the page's sight.
  function pointerReturn(event) {
    if (event.buttons === 0 && pointerButtonsDown.size !== 0 && (pointerHeld === null || pointerHeld === event.pointerId)) {
      pointerButtonsRelease();
    }
  }
  canvas.addEventListener('pointerover', pointerReturn);

  canvas.addEventListener('pointermove', event => {
    pointerReturn(event);
    if (!running || (pointerHeld !== null && event.pointerId !== pointerHeld)) return;
    if (pointerHeld === null && event.pointerType !== 'mouse') return;
    // Another mouse button pressed or released while one is held arrives as a move.
    if (event.button >= 0 && event.button <= 2) {
      pointerButton(event, (event.buttons & POINTER_BUTTON_BITS[event.button]) !== 0);
      return;
    }
    for (const moved of event.getCoalescedEvents ? event.getCoalescedEvents() : [event]) {
      const [x, y] = pointerCell(moved);
      Module._web_pointer_motion_post(x, y);
    }
  });

  function pointerRelease(event) {
    if (event.pointerId !== pointerHeld) return;
    if (event.type === 'pointercancel') {
      pointerButtonsRelease();
      return;
    }
    pointerButton(event, false);
    if (event.buttons === 0) pointerHeld = null;
  }
  canvas.addEventListener('pointerup', pointerRelease);
  canvas.addEventListener('pointercancel', pointerRelease);
  canvas.addEventListener('contextmenu', event => event.preventDefault());

  // A page that loses the keyboard (another window) or is hidden (another tab) gets no
  // releases: the game hears them now instead of keeping the pen moving or drawing.
  window.addEventListener('blur', () => {
    keysRelease();
    pointerButtonsRelease();
  });
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState !== 'hidden') return;
    keysRelease();
    pointerButtonsRelease();
  });

  // --- the buttons: each holds its key while pressed

  for (const button of document.querySelectorAll('#buttons button')) {
    const symbol = Number(button.dataset.key);
    let pressedBy = null;
    button.addEventListener('pointerdown', event => {
      event.preventDefault();
      if (!running || pressedBy !== null) return;
      pressedBy = event.pointerId;
      button.setPointerCapture(event.pointerId);
      symbolHold(symbol, true);
    });
    const release = event => {
      if (event.pointerId !== pressedBy) return;
      pressedBy = null;
      symbolHold(symbol, false);
    };
    button.addEventListener('pointerup', release);
    button.addEventListener('pointercancel', release);
    button.addEventListener('contextmenu', event => event.preventDefault());
  }

  document.getElementById('again').addEventListener('click', () => window.location.reload());

  // --- what the program calls

  window.Module = {
    print: statisticsLine,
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
      paintElementShow();
      if (document.body.dataset.state === 'loading') document.body.dataset.state = 'running';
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

  function gameEnd(text, state) {
    running = false;
    endedText.textContent = text;
    ended.hidden = false;
    document.body.dataset.state = state;
  }
  document.body.dataset.state = 'loading';
})();
