// browser.mjs: plays the built page in headless chromium and checks what the player sees.
//
//     node tests/web/browser.mjs --site build-web [--session NAME] [--artefacts DIR] [--chromium PATH] [--scene DIR]
//
// It serves the page's folder on 127.0.0.1, starts Debian's chromium headless with a fresh
// profile, drives it through its DevTools protocol (puppeteer-core) with real key, mouse
// and touch input, and reads the field back from screenshots, classifying each cell by
// the game's own element colours, and the program's state through the page's readings of
// it. Every check waits for what it expects, up to a time-out. The page is seen at every
// viewport of viewports.mjs, with a screenshot of each kept in the artefacts folder
// (default: SITE/browser-test); a failed session leaves its last screenshot and the
// browser's console log there too. With --scene it builds a scene with the pen and the
// emitters instead and saves the page on a laptop and on a phone (the README's pictures).
import { cpSync, mkdtempSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { parseArgs } from 'node:util';

import pngjs from 'pngjs';

import { pageServe } from '../../platform/web/serve.mjs';
import { siteStamp } from '../../platform/web/site.mjs';
import { Failure, browserLaunch, chromiumFind } from './chromium.mjs';
import { VIEWPORTS } from './viewports.mjs';

const FIELD_WIDTH = 320;
const FIELD_HEIGHT = 240;
const SCALE = 3;              // the field's cells on a desktop page, in CSS pixels
const PEN_RADIUS = 2;         // the pen's radius at start-up
const UNKNOWN = 255;
// The emitters: element and centre column; each pours into columns centre - 2 .. centre + 1.
const EMITTERS = [['sand', 64], ['water', 128], ['oil', 192], ['salt', 256]];
// How far a falling stream's particles may drift sideways in the upper part of the field.
const STREAM_DRIFT = 24;
const WAIT_SECONDS = 5;
const RUN_SECONDS = 300;
const TOUCH_TARGET = 44;      // CSS pixels, the least a finger hits reliably

const sleep = milliseconds => new Promise(resolve => setTimeout(resolve, milliseconds));

// --- geometry, as the pen paints

function disc(cx, cy, radius) {
  const cells = new Set();
  for (let x = Math.max(0, cx - radius); x <= Math.min(cx + radius, FIELD_WIDTH - 1); ++x) {
    for (let y = Math.max(0, cy - radius); y <= Math.min(cy + radius, FIELD_HEIGHT - 1); ++y) {
      if ((x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2) cells.add(y * FIELD_WIDTH + x);
    }
  }
  return cells;
}

// A straight horizontal or vertical stroke: a disc at every cell of it.
function stroke(x0, y0, x1, y1, radius) {
  if (x0 !== x1 && y0 !== y1) throw new Error('stroke: only straight strokes');
  const cells = new Set();
  for (let x = Math.min(x0, x1); x <= Math.max(x0, x1); ++x) {
    for (let y = Math.min(y0, y1); y <= Math.max(y0, y1); ++y) {
      for (const cell of disc(x, y, radius)) cells.add(cell);
    }
  }
  return cells;
}

const union = (...sets) => new Set(sets.flatMap(set => [...set]));

function describe(cells, limit = 8) {
  const sorted = [...cells].sort((a, b) => a - b);
  const text = sorted.slice(0, limit).map(c => `(${c % FIELD_WIDTH}, ${Math.floor(c / FIELD_WIDTH)})`).join(', ');
  return sorted.length > limit ? `${text} and ${sorted.length - limit} more` : text;
}

// Null when the two cell sets are equal, else what differs.
function difference(seen, expected) {
  const missing = [...expected].filter(cell => !seen.has(cell));
  const extra = [...seen].filter(cell => !expected.has(cell));
  const parts = [];
  if (missing.length) parts.push(`${missing.length} cells missing: ${describe(missing)}`);
  if (extra.length) parts.push(`${extra.length} cells too many: ${describe(extra)}`);
  return parts.length ? parts.join('; ') : null;
}

// --- a picture of the field, every cell named by its colour

class Frame {
  // The picture, or the part of it in crop ({ x, y, width, height } in its pixels).
  constructor(png, palette, crop = null) {
    this.png = png;
    this.palette = palette;
    const picture = pngjs.PNG.sync.read(png);
    const { width, height } = crop || picture;
    let rgba = new Uint8Array(picture.data.buffer, picture.data.byteOffset, picture.data.length);
    if (crop) {
      rgba = new Uint8Array(width * height * 4);
      for (let y = 0; y < height; ++y) {
        const from = ((crop.y + y) * picture.width + crop.x) * 4;
        rgba.set(picture.data.subarray(from, from + width * 4), y * width * 4);
      }
    }
    this.width = width;
    this.height = height;
    this.rgba = rgba;
    this.cells = new Uint8Array(FIELD_WIDTH * FIELD_HEIGHT);
    for (let y = 0; y < FIELD_HEIGHT; ++y) {
      for (let x = 0; x < FIELD_WIDTH; ++x) {
        // The centre of the cell's block of pixels.
        const px = Math.floor((x + 0.5) * width / FIELD_WIDTH);
        const py = Math.floor((y + 0.5) * height / FIELD_HEIGHT);
        this.cells[y * FIELD_WIDTH + x] = palette.classify(rgba, (py * width + px) * 4);
      }
    }
  }

  // The cells of the named element inside the box (inclusive corners), as cell numbers.
  where(name, x0 = 0, y0 = 0, x1 = FIELD_WIDTH - 1, y1 = FIELD_HEIGHT - 1) {
    const index = this.palette.index(name);
    const cells = new Set();
    for (let y = Math.max(0, y0); y <= Math.min(y1, FIELD_HEIGHT - 1); ++y) {
      for (let x = Math.max(0, x0); x <= Math.min(x1, FIELD_WIDTH - 1); ++x) {
        if (this.cells[y * FIELD_WIDTH + x] === index) cells.add(y * FIELD_WIDTH + x);
      }
    }
    return cells;
  }

  count(name, ...box) {
    return this.where(name, ...box).size;
  }

  name(x, y) {
    const index = this.cells[y * FIELD_WIDTH + x];
    return index === UNKNOWN ? 'unknown' : this.palette.names[index];
  }

  // True when every cell is a block of identical pixels: square, unblurred cells.
  blocksUniform() {
    if (this.width % FIELD_WIDTH !== 0 || this.height % FIELD_HEIGHT !== 0) return false;
    const bx = this.width / FIELD_WIDTH;
    const by = this.height / FIELD_HEIGHT;
    const words = new Uint32Array(this.rgba.buffer, this.rgba.byteOffset, this.width * this.height);
    for (let y = 0; y < this.height; ++y) {
      for (let x = 0; x < this.width; ++x) {
        const corner = (y - (y % by)) * this.width + (x - (x % bx));
        if (words[y * this.width + x] !== words[corner]) return false;
      }
    }
    return true;
  }
}

// The game's own elements, as its catalogue names them and colours them (its surface's
// RGB565 values, widened to 8 bits a channel as the page shows them); a pixel is the
// element it is nearest to, if near.
class Palette {
  constructor(names, colours565) {
    this.names = names;
    this.colours = colours565.map(c => {
      const r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
      return [(r << 3) | (r >> 2), (g << 2) | (g >> 4), (b << 3) | (b >> 2)];
    });
  }

  classify(rgba, at) {
    let best = UNKNOWN;
    let bestDistance = 3 * 24 * 24;
    this.colours.forEach(([r, g, b], index) => {
      const distance = (rgba[at] - r) ** 2 + (rgba[at + 1] - g) ** 2 + (rgba[at + 2] - b) ** 2;
      if (distance < bestDistance) {
        best = index;
        bestDistance = distance;
      }
    });
    return best;
  }

  // An element's index by its name; an unknown name is the test's own mistake.
  index(name) {
    const index = this.names.indexOf(name);
    if (index < 0) throw new Error(`no element "${name}" in the catalogue ${this.names}`);
    return index;
  }

  css(name) {
    const [r, g, b] = this.colours[this.index(name)];
    return `rgb(${r}, ${g}, ${b})`;
  }
}

// --- a session: one page load, as one player would use it

class Session {
  // In the browser's own profile, or in a context of its own (a browser context); beforeLoad,
  // if given, runs in the page before each of its loads.
  static async open(browser, url, name, viewport, { context = null, beforeLoad = null } = {}) {
    const session = new Session(name);
    session.page = await (context || browser).newPage();
    if (beforeLoad) await session.page.evaluateOnNewDocument(beforeLoad);
    session.page.on('console', message => session.log.push(`${message.type()}: ${message.text()}`));
    session.page.on('pageerror', error => session.log.push(`page error: ${error.message}`));
    session.page.on('requestfailed', request => session.log.push(`request failed: ${request.url()}`));
    await session.page.setViewport(viewport);
    session.cdp = await session.page.createCDPSession();
    await session.load(url);
    return session;
  }

  constructor(name) {
    this.name = name;
    this.log = [];
    this.walls = new Set();   // every wall cell the session has painted and not cleared
    this.last = null;
  }

  async load(url) {
    if (url) {
      await this.page.goto(url, { waitUntil: 'load' });
    }
    await this.page.waitForFunction(() => document.body.dataset.state === 'running',
      { timeout: WAIT_SECONDS * 1000 }).catch(async () => {
      const state = await this.page.evaluate(() => `${document.body.dataset.state}, "${document.getElementById('ended').textContent.trim()}"`)
        .catch(error => error.message);
      throw new Failure(`the game is not running within ${WAIT_SECONDS} s of the load: ${state}`);
    });
    this.loadedAt = Date.now();
    const { names, colours } = await this.page.evaluate(() => {
      const count = Module._web_elements_count_get();
      const indices = Array.from({ length: count }, (_, i) => i);
      return { names: indices.map(i => Module.UTF8ToString(Module._web_element_name_get(i))),
        colours: indices.map(i => Module._web_element_color_get(i)) };
    });
    this.palette = new Palette(names, colours);
    // The field is read from screenshots as the program draws it: the pen's outline over it
    // is still drawn, on its canvas, but not shown.
    await this.outlineShow(false);
    await this.fieldMeasure();
  }

  // The field's box, on the device pixels that the browser paints it on: a screenshot of a
  // box between device pixels would blend its edges.
  async fieldMeasure() {
    this.field = await this.page.$eval('#field', canvas => {
      const r = canvas.getBoundingClientRect();
      const snap = value => Math.round(value * devicePixelRatio) / devicePixelRatio;
      return { x: snap(r.left), y: snap(r.top), width: snap(r.width), height: snap(r.height) };
    });
  }

  // The CSS point at the centre of a cell.
  point(x, y) {
    return [this.field.x + (x + 0.5) * this.field.width / FIELD_WIDTH,
      this.field.y + (y + 0.5) * this.field.height / FIELD_HEIGHT];
  }

  // The box of whole CSS pixels around the field, at the device's pixels, and the field cut
  // out of it: a box that starts between two CSS pixels is not taken at the device's own.
  async frame() {
    const ratio = this.page.viewport()?.deviceScaleFactor || 1;
    const { x, y, width, height } = this.field;
    const clip = { x: Math.floor(x), y: Math.floor(y) };
    clip.width = Math.ceil(x + width) - clip.x;
    clip.height = Math.ceil(y + height) - clip.y;
    const { data } = await this.cdp.send('Page.captureScreenshot', { format: 'png', clip: { ...clip, scale: ratio } });
    const png = Buffer.from(data, 'base64');
    this.last = png;
    return new Frame(png, this.palette, { x: Math.round((x - clip.x) * ratio), y: Math.round((y - clip.y) * ratio),
      width: Math.round(width * ratio), height: Math.round(height * ratio) });
  }

  // Takes screenshots until condition(frame) returns null; else fails with its last answer.
  async wait(what, condition, seconds = WAIT_SECONDS) {
    const deadline = Date.now() + seconds * 1000;
    for (;;) {
      const frame = await this.frame();
      const problem = condition(frame);
      if (problem === null) return frame;
      if (Date.now() >= deadline) throw new Failure(`${what}: ${problem}`);
      await sleep(30);
    }
  }

  // Checks that condition(frame) stays null on every screenshot for a while.
  async hold(what, condition, seconds) {
    const end = Date.now() + seconds * 1000;
    while (Date.now() < end) {
      await this.wait(what, condition, 0);
      await sleep(50);
    }
  }

  // Lets the page draw a few frames: at 60 Hz, as here, the game runs one of its frames in each.
  async settle(frames = 3) {
    await this.page.evaluate(count => new Promise(resolve => {
      const next = () => (--count < 0 ? resolve() : requestAnimationFrame(next));
      next();
    }), frames);
  }

  wallsAre(expected) {
    return frame => difference(frame.where('wall'), expected);
  }

  // --- input

  async key(name, down) {
    await (down ? this.page.keyboard.down(name) : this.page.keyboard.up(name));
  }

  async press(name, times = 1) {
    for (let i = 0; i < times; ++i) {
      await this.page.keyboard.press(name);
      await this.settle(1);
    }
  }

  // A keypad key as it arrives with NumLock off: the keypad's place, an arrow's meaning.
  async keypadNumLockOff(code, key, keyCode, down) {
    await this.cdp.send('Input.dispatchKeyEvent', {
      type: down ? 'rawKeyDown' : 'keyUp', code, key, windowsVirtualKeyCode: keyCode, location: 3,
    });
  }

  async mouseTo(x, y, steps = 1) {
    await this.page.mouse.move(...this.point(x, y), { steps });
  }

  // Touch points: [{ x, y, id }] in cells; the list holds every finger still down.
  async touch(type, fingers) {
    await this.cdp.send('Input.dispatchTouchEvent', {
      type,
      touchPoints: fingers.map(({ x, y, id }) => {
        const [px, py] = this.point(x, y);
        return { x: px, y: py, id, radiusX: 4, radiusY: 4, force: 1 };
      }),
    });
  }

  // One finger from one cell to another in steps, the frame shown between steps.
  async touchDrag(from, to, steps = 8) {
    await this.touch('touchStart', [{ x: from[0], y: from[1], id: 1 }]);
    await this.settle(2);
    for (let i = 1; i <= steps; ++i) {
      const x = Math.round(from[0] + (to[0] - from[0]) * i / steps);
      const y = Math.round(from[1] + (to[1] - from[1]) * i / steps);
      await this.touch('touchMove', [{ x, y, id: 1 }]);
      await this.settle(1);
    }
  }

  async touchLift() {
    await this.touch('touchEnd', []);
    await this.settle(2);
  }

  // A tap of a page button with a finger, or a click with the mouse.
  async buttonUse(selector, { tap = false, times = 1 } = {}) {
    for (let i = 0; i < times; ++i) {
      if (!tap) {
        await this.page.click(selector);
      } else {
        const box = await (await this.page.$(selector)).boundingBox();
        const touchPoints = [{ x: box.x + box.width / 2, y: box.y + box.height / 2, id: 7 }];
        await this.cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints });
        await this.cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
      }
      await this.settle(2);
    }
  }

  async text(selector) {
    return this.page.$eval(selector, node => node.textContent);
  }

  async outlineShow(shown) {
    await this.page.$eval('#pen', (node, visible) => { node.style.visibility = visible ? '' : 'hidden'; }, shown);
  }

  // The program's own state, as the page reads it.
  async program() {
    return this.page.evaluate(() => ({
      paint: Module._web_paint_element_index_get(),
      x: Module._web_pen_x_get(),
      y: Module._web_pen_y_get(),
      radius: Module._web_pen_radius_get(),
      emitter: Module._web_emitter_enabled_get(),
      flow: Math.round(Module._web_emitter_flow_get() * 100),
    }));
  }

  // Waits until problem(program state) is null; else fails with its last answer.
  async programWait(what, problem) {
    const deadline = Date.now() + WAIT_SECONDS * 1000;
    for (;;) {
      const answer = problem(await this.program());
      if (answer === null) return;
      if (Date.now() >= deadline) throw new Failure(`${what}: ${answer}`);
      await sleep(20);
    }
  }

  // Waits until the selector's text is the expected one (or matches it).
  async textIs(selector, expected) {
    const deadline = Date.now() + WAIT_SECONDS * 1000;
    for (;;) {
      const shown = await this.text(selector);
      if (expected instanceof RegExp ? expected.test(shown) : shown === expected) return shown;
      if (Date.now() >= deadline) throw new Failure(`${selector} shows "${shown}", expected "${expected}"`);
      await sleep(20);
    }
  }

  // The program paints the element, and the palette marks its swatch, in its colour.
  async paintElementIs(name) {
    const index = this.palette.index(name);
    await this.programWait(`the program's paint element, after choosing ${name}`,
      state => (state.paint === index ? null : `it paints ${this.palette.names[state.paint]}`));
    const marked = await this.page.$$eval('#palette button', nodes => nodes.map(node => ({
      pressed: node.getAttribute('aria-pressed'), name: node.textContent, colour: getComputedStyle(node.firstChild).backgroundColor,
    })));
    const pressed = marked.filter(swatch => swatch.pressed === 'true').map(swatch => swatch.name);
    if (pressed.length !== 1 || pressed[0] !== name) throw new Failure(`the palette marks ${pressed}, expected ${name}`);
    if (marked[index].colour !== this.palette.css(name)) {
      throw new Failure(`the ${name} swatch is ${marked[index].colour}, not the element's ${this.palette.css(name)}`);
    }
  }

  async swatch(name, { tap = false } = {}) {
    await this.buttonUse(`#palette button:nth-child(${this.palette.index(name) + 1})`, { tap });
  }

  // The pen's outline as drawn on its canvas: the centre and radius of its circle, in cells.
  async outline() {
    return this.page.evaluate(width => {
      const pen = document.getElementById('pen');
      const { data } = pen.getContext('2d').getImageData(0, 0, pen.width, pen.height);
      let x0 = Infinity, y0 = Infinity, x1 = -Infinity, y1 = -Infinity;
      for (let y = 0; y < pen.height; ++y) {
        for (let x = 0; x < pen.width; ++x) {
          if (data[(y * pen.width + x) * 4 + 3] === 0) continue;
          x0 = Math.min(x0, x); x1 = Math.max(x1, x); y0 = Math.min(y0, y); y1 = Math.max(y1, y);
        }
      }
      if (x1 < 0) return null;
      const scale = pen.width / width;   // the canvas's pixels per cell
      // The outer line is three times the line's width, centred on the circle.
      const halo = 1.5 * Number(pen.dataset.line) / scale;
      return { x: (x0 + x1 + 1) / 2 / scale - 0.5, y: (y0 + y1 + 1) / 2 / scale - 0.5,
        radius: (x1 + 1 - x0) / 2 / scale - 0.5 - halo };
    }, FIELD_WIDTH);
  }

  // The outline is a circle around the program's pen at its radius.
  async outlineAtPen(what) {
    const deadline = Date.now() + WAIT_SECONDS * 1000;
    for (;;) {
      const state = await this.program();
      const shown = await this.outline();
      // A circle through the disc's outer cells' edges, half a cell beyond their centres.
      const problem = shown === null ? 'no outline'
        : Math.abs(shown.x - state.x) > 0.75 || Math.abs(shown.y - state.y) > 0.75 ||
          Math.abs(shown.radius - state.radius) > 0.75
          ? `an outline around (${shown.x.toFixed(1)}, ${shown.y.toFixed(1)}) of radius ${shown.radius.toFixed(1)}, ` +
            `the pen at (${state.x}, ${state.y}) of radius ${state.radius}` : null;
      if (problem === null) return state;
      if (Date.now() >= deadline) throw new Failure(`${what}: ${problem}`);
      await sleep(30);
    }
  }

  // With the mouse button held, from one cell to another; condition must hold while it is down.
  async mousePaint(from, to, condition) {
    await this.mouseTo(...from);
    await this.page.mouse.down();
    // A frame with the button down before it moves: the pen's line walk leaves out its
    // start point, so the disc there is stamped by the frame that sees the pen still.
    await this.settle(2);
    try {
      await this.mouseTo(...to, 10);
      await this.wait(`while the mouse draws from (${from}) to (${to})`, condition);
    } finally {
      await this.page.mouse.up();
      await this.settle();
    }
  }

  async mousePaintWall(from, to, radius) {
    const expected = union(this.walls, stroke(...from, ...to, radius));
    await this.mousePaint(from, to, this.wallsAre(expected));
    this.walls = expected;
  }

  // The console log and the last screenshot, named after the session and the check.
  artefactsSave(folder, what) {
    mkdirSync(folder, { recursive: true });
    const stem = join(folder, `${this.name}-${what}`);
    const saved = [`${stem}-console.txt`];
    writeFileSync(saved[0], this.log.join('\n') + '\n');
    if (this.last) {
      saved.push(`${stem}-last.png`);
      writeFileSync(saved[1], this.last);
    }
    return saved;
  }

  // After a failed check: the buttons and keys it may have left down are let go, and the
  // page loaded afresh, with nothing painted.
  async restart() {
    this.failed = false;
    await this.page.mouse.up().catch(() => {});
    for (const key of ['d', 'Enter', 'Numpad6', 'ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight']) {
      await this.page.keyboard.up(key).catch(() => {});
    }
    if (await this.page.evaluate(() => document.fullscreenElement !== null)) {
      await this.page.evaluate(() => document.exitFullscreen()).catch(() => {});
    }
    this.walls = new Set();
    await this.load(this.url);
  }

  async close() {
    await this.page?.close().catch(() => {});
  }
}

// --- checks: a desktop browser

function streamsProblem(frame) {
  for (const [name, centre] of EMITTERS) {
    if (frame.count(name, centre - 2, 1, centre + 1, 12) === 0) return `no ${name} at the top of its column ${centre}`;
  }
  for (let y = 0; y < FIELD_HEIGHT; ++y) {
    for (let x = 0; x < FIELD_WIDTH; ++x) {
      const name = frame.name(x, y);
      if (name === 'nothing') continue;
      const [stream, centre] = EMITTERS.reduce((a, b) => (Math.abs(b[1] - x) < Math.abs(a[1] - x) ? b : a));
      if (name !== stream || Math.abs(x - centre) > STREAM_DRIFT) return `${name} at (${x}, ${y}), outside the streams`;
    }
  }
  return null;
}

async function checkPage(session) {
  const title = await session.page.title();
  const heading = await session.text('h1');
  if (title !== 'Grittle' || heading !== 'Grittle') throw new Failure(`title "${title}", heading "${heading}"`);
  const { width, height } = session.field;
  if (width !== FIELD_WIDTH * SCALE || height !== FIELD_HEIGHT * SCALE) {
    throw new Failure(`the field is shown ${width} x ${height}, expected three times larger, 960 x 720`);
  }
  const help = await session.text('#help-keys');
  for (const words of ['draw', 'element', 'radius', 'emitter', 'Return', 'arrow keys', 'wheel']) {
    if (!help.includes(words)) throw new Failure(`the keyboard's help says nothing of "${words}"`);
  }
  if (!(await session.page.$eval('#help-touch', node => node.hidden))) {
    throw new Failure('a page without a touch screen shows the touch screen\'s help');
  }
}

// Every button has a name that a screen reader says: its text or its label.
async function checkButtonNames(session) {
  const { nodes } = await session.cdp.send('Accessibility.getFullAXTree');
  const buttons = nodes.filter(node => !node.ignored && node.role?.value === 'button');
  if (buttons.length < 17) throw new Failure(`only ${buttons.length} buttons in the accessibility tree`);
  const nameless = buttons.filter(node => !(node.name?.value || '').trim());
  if (nameless.length) throw new Failure(`${nameless.length} buttons without an accessible name`);
}

// The manifest parses without a complaint, has what installing needs, and its icons load.
async function checkManifest(session) {
  const { url, errors, data } = await session.cdp.send('Page.getAppManifest');
  if (!url || errors.length) throw new Failure(`manifest ${url}: ${errors.map(e => e.message).join('; ')}`);
  const manifest = JSON.parse(data);
  for (const [field, expected] of [['name', 'Grittle'], ['short_name', 'Grittle'], ['start_url', './'],
    ['orientation', 'landscape']]) {
    if (manifest[field] !== expected) throw new Failure(`the manifest's ${field} is "${manifest[field]}", not "${expected}"`);
  }
  if (!['standalone', 'fullscreen'].includes(manifest.display)) throw new Failure(`display "${manifest.display}"`);
  const wanted = [['192x192', 'any'], ['512x512', 'any'], ['512x512', 'maskable']];
  for (const [sizes, purpose] of wanted) {
    if (!manifest.icons.some(icon => icon.sizes === sizes && (icon.purpose || 'any').split(' ').includes(purpose))) {
      throw new Failure(`the manifest has no ${purpose} icon of ${sizes}`);
    }
  }
  const loaded = await session.page.evaluate(async (icons, base) => Promise.all(icons.map(async icon => {
    const response = await fetch(new URL(icon.src, base));
    const bitmap = await createImageBitmap(await response.blob());
    return { src: icon.src, type: response.headers.get('Content-Type'), sizes: `${bitmap.width}x${bitmap.height}`,
      declared: icon.sizes };
  })), manifest.icons, url);
  for (const icon of loaded) {
    if (icon.type !== 'image/png' || icon.sizes !== icon.declared) {
      throw new Failure(`icon ${icon.src}: ${icon.type}, ${icon.sizes} against the declared ${icon.declared}`);
    }
  }
  const { installabilityErrors } = await session.cdp.send('Page.getInstallabilityErrors');
  if (installabilityErrors.length) {
    throw new Failure(`not installable: ${installabilityErrors.map(e => e.errorId).join(', ')}`);
  }
}

async function checkStreams(session) {
  const seconds = 2 - (Date.now() - session.loadedAt) / 1000;
  const frame = await session.wait('the four streams within two seconds of the page starting', streamsProblem,
    Math.max(seconds, 0));
  if (!frame.blocksUniform()) throw new Failure('the field is not shown with square, unblurred cells');
}

// Two small live figures on the page; the console keeps the program's own lines.
async function checkStatistics(session) {
  const rate = await session.textIs('#frame-rate', /^\d+ fps$/);
  const first = await session.textIs('#particles', /^[\d,]+ particles$/);
  // The game keeps its own 60 frames a second, whatever the display's rate.
  if (Number.parseInt(rate, 10) > 90) throw new Failure(`frame rate ${rate}: not in step with the display`);
  // The streams pour on: the count grows.
  const count = text => Number(text.replace(/\D/g, ''));
  const deadline = Date.now() + WAIT_SECONDS * 1000;
  while (count(await session.text('#particles')) <= count(first)) {
    if (Date.now() >= deadline) throw new Failure(`the particle count stays at "${first}"`);
    await sleep(100);
  }
  if (!session.log.some(line => /^log: FPS: \d+$/.test(line)) ||
      !session.log.some(line => /^log: Particle count: \d+$/.test(line))) {
    throw new Failure('the console has no statistics lines of the program');
  }
}

async function checkKeypad(session) {
  // NumLock off: keypad 2 arrives as an arrow, and still moves the pen down from the corner.
  await session.keypadNumLockOff('Numpad2', 'ArrowDown', 40, true);
  await session.settle(16);
  await session.keypadNumLockOff('Numpad2', 'ArrowDown', 40, false);
  await session.settle();
  await session.key('d', true);
  let row;
  try {
    const frame = await session.wait('d held paints at the pen', f => (f.count('wall') > 0 ? null : 'no wall'));
    const rows = [...frame.where('wall')].map(cell => Math.floor(cell / FIELD_WIDTH));
    row = Math.round((Math.min(...rows) + Math.max(...rows)) / 2);
    if (row < 20) throw new Failure(`keypad 2 with NumLock off left the pen at row ${row}`);
    await session.wait('d held paints a disc at the pen', session.wallsAre(disc(0, row, PEN_RADIUS)));
    // NumLock on: keypad 6 moves it to the right.
    await session.key('Numpad6', true);
    try {
      await session.wait('keypad 6 moves the pen to the right', f => {
        const columns = [...f.where('wall')].map(cell => cell % FIELD_WIDTH);
        return Math.max(...columns) >= 40 ? null : 'the stroke has not grown to column 40';
      });
    } finally {
      await session.key('Numpad6', false);
    }
  } finally {
    await session.key('d', false);
    await session.settle();
  }
  // The pen moved along one row only: a straight band from the corner to where it stopped.
  const walls = (await session.frame()).where('wall');
  let end = 0;
  for (let x = 0; x < FIELD_WIDTH; ++x) {
    if ([-2, -1, 0, 1, 2].every(dy => walls.has((row + dy) * FIELD_WIDTH + x))) end = x;
  }
  const expected = stroke(0, row, end, row, PEN_RADIUS);
  await session.hold(`the keypad stroke is a straight band along row ${row}`, session.wallsAre(expected), 0.3);
  session.walls = expected;
}

async function checkClear(session) {
  await session.press('Space');
  await session.wait('space empties the field; the streams pour on', f => (f.count('wall') ? 'walls left'
    : streamsProblem(f)));
  session.walls = new Set();
}

async function checkMouse(session) {
  await session.mousePaintWall([300, 20], [300, 60], PEN_RADIUS);
  await session.mouseTo(310, 100, 4);
  await session.hold('the mouse draws no more once its button is up', session.wallsAre(session.walls), 0.3);
}

// A page that loses the keyboard hears no releases; the keys it held are released then.
async function checkFocusLoss(session) {
  await session.mouseTo(150, 120, 4);
  await session.settle();
  await session.key('d', true);
  try {
    const expected = union(session.walls, disc(150, 120, PEN_RADIUS));
    await session.wait('d held paints at the pen', session.wallsAre(expected));
    await session.page.evaluate(() => window.dispatchEvent(new Event('blur')));
    await session.settle();
    await session.mouseTo(200, 120, 6);
    await session.hold('once the page has lost the keyboard, d no longer draws', session.wallsAre(expected), 0.3);
    session.walls = expected;
  } finally {
    await session.key('d', false);
    await session.settle();
  }
}

// A key released under another value than it went down as (AltGr pressed while it is
// held, or the layout switched) still lets go of what it pressed.
async function checkKeyReleasedAsAnotherValue(session) {
  await session.mouseTo(150, 160, 4);
  await session.settle();
  const key = (type, code, value, keyCode) => session.cdp.send('Input.dispatchKeyEvent',
    { type, code, key: value, windowsVirtualKeyCode: keyCode, ...(type === 'keyDown' ? { text: value } : {}) });
  await key('keyDown', 'KeyD', 'd', 68);
  try {
    const expected = union(session.walls, disc(150, 160, PEN_RADIUS));
    await session.wait('d held paints at the pen', session.wallsAre(expected));
    await key('rawKeyDown', 'AltRight', 'AltGraph', 225);
    await key('keyUp', 'KeyD', 'ð', 68);
    await key('keyUp', 'AltRight', 'AltGraph', 225);
    await session.settle();
    await session.mouseTo(200, 160, 6);
    await session.hold('d let go as "ð" under AltGr draws no more', session.wallsAre(expected), 0.3);
    session.walls = expected;
  } finally {
    await key('keyUp', 'KeyD', 'd', 68);
    await session.settle();
  }
}

// A mouse button pressed on the field and let go in another tab: back on the page, the
// mouse moves without drawing.
async function checkPointerReleasedInAnotherTab(session) {
  await session.mouseTo(150, 180, 4);
  await session.page.mouse.down();
  let other = null;
  try {
    const expected = union(session.walls, disc(150, 180, PEN_RADIUS));
    await session.wait('the mouse button held paints at the pen', session.wallsAre(expected));
    // Only now the other tab: its opening takes the focus, and the page lets go there.
    other = await session.page.browser().newPage();
    await other.bringToFront();
    await session.page.waitForFunction(() => document.visibilityState === 'hidden', { timeout: WAIT_SECONDS * 1000 })
      .catch(() => { throw new Failure('the page is not hidden behind another tab'); });
    await other.close();
    await session.page.bringToFront();
    await session.settle();
    for (let x = 150; x <= 200; x += 10) {
      const [px, py] = session.point(x, 180);
      await session.cdp.send('Input.dispatchMouseEvent', { type: 'mouseMoved', x: px, y: py, button: 'none', buttons: 0 });
      await session.settle(1);
    }
    await session.hold('the button let go in another tab draws no more', session.wallsAre(expected), 0.3);
    session.walls = expected;
  } finally {
    await other?.close().catch(() => {});
    await session.page.mouse.up();
    await session.settle();
  }
}

// Each swatch makes the program paint its element, and the held pen paints it in its colour.
async function checkPalette(session) {
  await session.press('Space');
  session.walls = new Set();
  // Wall first, then nothing over it, then every other element of the catalogue.
  const order = ['wall', 'nothing', ...session.palette.names.filter(name => name !== 'wall' && name !== 'nothing')];
  for (const [i, name] of order.entries()) {
    await session.swatch(name);
    await session.paintElementIs(name);
    // In the empty columns left of the streams, a row each; nothing erases the wall's disc.
    const row = name === 'nothing' ? 30 : 30 + 20 * i;
    const box = [14, row - 6, 26, row + 6];
    await session.mousePaint([20, row], [20, row], name === 'nothing'
      ? f => (f.count('wall', ...box) ? `${f.count('wall', ...box)} wall cells left under the pen painting nothing` : null)
      : f => (f.count(name, ...box) >= 5 ? null : `only ${f.count(name, ...box)} cells of ${name} at the pen`));
  }
  // Two choices before the program's next frame: it takes both, and lands on the second.
  await session.page.evaluate(() => {
    const swatches = document.querySelectorAll('#palette button');
    swatches[5].click();
    swatches[1].click();
  });
  await session.paintElementIs('wall');
  // The number keys pick the element of their place in the palette.
  for (const digit of [7, 3, 8, 0, 9, 1]) {
    await session.press(`Digit${digit}`);
    await session.paintElementIs(session.palette.names[digit]);
  }
  await session.press('Space');
}

// The readouts follow the program, whether a key, a page button or the program's own limits changed it.
async function checkReadouts(session) {
  const key = (name, times) => () => session.press(name, times);
  const button = (selector, times) => () => session.buttonUse(selector, { times });
  const swatch = name => () => session.swatch(name);
  const noEmitter = name => async () => {
    const buttons = await session.page.$$eval('#emitter, #flow-down, #flow-up', nodes => nodes.map(node => ({
      disabled: node.disabled, label: node.getAttribute('aria-label'),
    })));
    if (!buttons.every(shown => shown.disabled && shown.label.includes(`${name} has no emitter`))) {
      throw new Failure(`with ${name} the emitter buttons are ${JSON.stringify(buttons)}`);
    }
  };
  // Each step, then what its readout says; a step's third part checks more.
  const steps = [
    [key('e'), '#radius', 'radius 4'],
    [button('#radius-down'), '#radius', 'radius 2'],
    [key('e', 7), '#radius', 'radius 120'],                 // the program's largest radius
    [button('#radius-down', 7), '#radius', 'radius 1'],     // and its smallest
    [button('#radius-up'), '#radius', 'radius 2'],
    [async () => {}, '#emitter-state', 'wall has no emitter', noEmitter('wall')],
    [swatch('sand'), '#emitter-state', 'sand emitter on, flow 30 %'],
    [key('s'), '#emitter-state', 'sand emitter off, flow 30 %', async () => session.textIs('#emitter', 'off')],
    [button('#emitter'), '#emitter-state', 'sand emitter on, flow 30 %', async () => session.textIs('#emitter', 'on')],
    [key('NumpadAdd'), '#emitter-state', 'sand emitter on, flow 35 %'],
    [button('#flow-down'), '#emitter-state', 'sand emitter on, flow 30 %'],
    [key('NumpadAdd', 16), '#emitter-state', 'sand emitter on, flow 100 %'],   // the program stops at 100 %
    [key('NumpadSubtract', 14), '#emitter-state', 'sand emitter on, flow 30 %'],
    [swatch('water'), '#emitter-state', 'water emitter on, flow 30 %'],
    [swatch('plant'), '#emitter-state', 'plant has no emitter', noEmitter('plant')],
    [swatch('wall'), '#emitter-state', 'wall has no emitter', noEmitter('wall')],
  ];
  for (const [step, selector, expected, more] of steps) {
    await step();
    await session.textIs(selector, expected);
    await more?.();
  }
  // The program's caption names the pen on a desktop; the page keeps its own title.
  const title = await session.page.title();
  if (title !== 'Grittle') throw new Failure(`after the steps the page's title is "${title}"`);
}

// The pen's outline follows the program's pen, over the field and never in it.
async function checkPenOutline(session) {
  await session.press('Space');
  await session.press('e', 2);   // radius 8
  await session.mouseTo(20, 120, 4);
  const state = await session.outlineAtPen('after a mouse move');
  if (state.x !== 20 || state.y !== 120) throw new Failure(`the mouse is at (20, 120), the pen at (${state.x}, ${state.y})`);
  // The player sees the circle; the field's own pixels there stay the program's, all empty.
  await session.outlineShow(true);
  const seen = await session.frame();
  await session.outlineShow(false);
  const ring = 41 * 41 - seen.count('nothing', 0, 100, 40, 140);
  if (ring < 20) throw new Failure(`the outline is seen on only ${ring} cells around the pen`);
  const lit = await session.page.evaluate(() => {
    const { data } = document.getElementById('field').getContext('2d').getImageData(0, 100, 41, 41);
    let count = 0;
    for (let i = 0; i < data.length; i += 4) if (data[i] || data[i + 1] || data[i + 2]) ++count;
    return count;
  });
  if (lit) throw new Failure(`${lit} field pixels around the pen are not empty: the outline is in the field`);
  await session.key('Numpad6', true);
  await session.settle(6);
  await session.key('Numpad6', false);
  const moved = await session.outlineAtPen('after keypad 6');
  if (moved.x <= 20) throw new Failure(`keypad 6 left the pen at (${moved.x}, ${moved.y})`);
  await session.press('q', 2);
  await session.outlineAtPen('after the radius has been halved twice');
}

// On a screen so large that a canvas of the field's device pixels is more than the browser backs,
// the outline still shows, on a canvas it backs.
async function checkPenOutlineHuge(session) {
  await session.press('e', 2);   // radius 8
  await session.mouseTo(160, 120, 2);
  await session.outlineAtPen(`at ${session.page.viewport().width} x ${session.page.viewport().height} CSS pixels, ` +
    `${session.page.viewport().deviceScaleFactor} device pixels each`);
}

// Arrow keys steer as the keypad does, two together on the diagonal between them.
async function checkArrowKeys(session) {
  const steady = async (what, keys, expected) => {
    for (const key of keys) await session.key(key, true);
    try {
      await session.settle(3);
      const from = await session.program();
      await session.settle(4);
      const to = await session.program();
      const [dx, dy] = [Math.sign(to.x - from.x), Math.sign(to.y - from.y)];
      if (dx !== expected[0] || dy !== expected[1] || (dx && dy && Math.abs(to.x - from.x) !== Math.abs(to.y - from.y))) {
        throw new Failure(`${what}: the pen went from (${from.x}, ${from.y}) to (${to.x}, ${to.y})`);
      }
    } finally {
      for (const key of keys) await session.key(key, false);
      await session.settle(2);
    }
  };
  await session.mouseTo(160, 120, 2);
  await steady('the right arrow', ['ArrowRight'], [1, 0]);
  await steady('the up arrow', ['ArrowUp'], [0, -1]);
  await steady('down and left together', ['ArrowDown', 'ArrowLeft'], [-1, 1]);
  await steady('up and right together', ['ArrowUp', 'ArrowRight'], [1, -1]);
  await steady('left and right together', ['ArrowLeft', 'ArrowRight'], [0, 0]);
  const rest = await session.program();
  await session.settle(4);
  const after = await session.program();
  if (after.x !== rest.x || after.y !== rest.y) throw new Failure('the pen moves on after the arrows are released');
  await session.outlineAtPen('after the arrow keys');
}

// The wheel over the field doubles or halves the radius, one step a notch.
async function checkWheel(session) {
  await session.mouseTo(160, 120, 2);
  const radiusIs = async (radius, what) => {
    await session.programWait(what, state => (state.radius === radius ? null : `radius ${state.radius}`));
    await session.settle(3);
    const state = await session.program();
    if (state.radius !== radius) throw new Failure(`${what}: radius ${state.radius}, not ${radius}`);
  };
  await radiusIs(2, 'before the wheel');
  await session.page.mouse.wheel({ deltaY: -100 });
  await radiusIs(4, 'a notch away doubles the radius once');
  await session.page.mouse.wheel({ deltaY: -100 });
  await radiusIs(8, 'a second notch doubles it again');
  await session.page.mouse.wheel({ deltaY: 100 });
  await radiusIs(4, 'a notch back halves it');
  for (let i = 0; i < 5; ++i) await session.page.mouse.wheel({ deltaY: 20 });
  await radiusIs(2, 'a touchpad\'s glide of a notch\'s length halves it once');
  if (await session.page.evaluate(() => window.scrollY) !== 0) throw new Failure('the wheel over the field scrolls the page');
}

// A drag that leaves the field stops drawing where it crosses the edge, and draws again where it comes back.
async function checkDragOut(session) {
  await session.press('Space');
  session.walls = new Set();
  const outside = session.field.x + session.field.width + 60;
  const rowY = y => session.point(0, y)[1];
  const exit = stroke(300, 50, 319, 50, PEN_RADIUS);
  const expected = union(exit, stroke(290, 150, 310, 150, PEN_RADIUS));
  await session.mouseTo(300, 50);
  await session.page.mouse.down();
  try {
    await session.settle(2);
    await session.page.mouse.move(outside, rowY(50), { steps: 10 });
    await session.settle(2);
    await session.page.mouse.move(outside, rowY(200), { steps: 10 });
    await session.settle(2);
    await session.hold('a drag out of the field draws to the edge and no further', session.wallsAre(exit), 0.3);
    await session.page.mouse.move(outside, rowY(150), { steps: 4 });
    await session.mouseTo(310, 150);
    await session.settle(2);
    await session.mouseTo(290, 150, 10);
    await session.wait('back over the field, the drag draws from where it came in', session.wallsAre(expected));
  } finally {
    await session.page.mouse.up();
    await session.settle();
  }
  session.walls = expected;
}

// A full screen button, where the browser offers full screen, that goes there and back. The
// label changes on the fullscreenchange event, which comes after document.fullscreenElement
// has changed: the check waits for the label the player sees, then looks at the state under it.
async function checkFullscreen(session) {
  if (await session.page.$eval('#fullscreen', node => node.hidden)) {
    throw new Failure('no full screen button, though the browser offers full screen');
  }
  for (const [expected, label] of [[true, 'Leave full screen'], [false, 'Full screen']]) {
    await session.page.click('#fullscreen');
    await session.page.waitForFunction(wanted => document.getElementById('fullscreen').getAttribute('aria-label') === wanted,
      { timeout: WAIT_SECONDS * 1000 }, label).catch(async () => {
      const shown = await session.page.$eval('#fullscreen', node => node.getAttribute('aria-label'));
      throw new Failure(`the full screen button is named "${shown}", not "${label}"`);
    });
    if (await session.page.evaluate(() => document.fullscreenElement !== null) !== expected) {
      throw new Failure(`the full screen button is named "${label}", but the page ${expected ? 'is not' : 'is still'} in full screen`);
    }
  }
  await session.settle(2);
  await session.fieldMeasure();
}

const ROUNDS_OF_RETURN_AND_ESCAPE = 30;

// Return asks first; the answer ends the game or goes back to it; Enter starts a new one.
async function checkEndDialog(session) {
  const question = async how => {
    await session.page.waitForFunction(() => document.getElementById('confirm').open, { timeout: WAIT_SECONDS * 1000 })
      .catch(() => { throw new Failure(`${how}: no question before the end`); });
    const asked = await session.page.evaluate(() => ({
      text: document.getElementById('confirm-text').textContent, focus: document.activeElement.id,
    }));
    if (asked.text !== 'End the game? The field will be lost.' || asked.focus !== 'confirm-end') {
      throw new Failure(`${how}: the page asks "${asked.text}" with the focus on "${asked.focus}"`);
    }
  };
  const stillPlaying = async how => {
    await session.page.waitForFunction(() => !document.getElementById('confirm').open, { timeout: WAIT_SECONDS * 1000 });
    if (await session.page.evaluate(() => document.body.dataset.state) !== 'running') throw new Failure(`${how}: the game ended`);
    const before = await session.frame();
    await sleep(200);
    if (before.png.equals((await session.frame()).png)) throw new Failure(`${how}: the field no longer moves`);
  };
  // Escape gives the focus back where it was, so that every Return asks again, however quickly
  // one follows the other: each press in a task of its own, as a player's keys come.
  const focused = () => session.page.evaluate(() => document.activeElement?.id || document.activeElement?.tagName);
  const focusBefore = await focused();
  await session.page.evaluate(() => {
    const dialog = document.getElementById('confirm');
    window.grittleQuestions = 0;
    new MutationObserver(changes => {
      window.grittleQuestions += changes.filter(change => change.oldValue === null).length;
    }).observe(dialog, { attributes: true, attributeFilter: ['open'], attributeOldValue: true });
  });
  for (let round = 1; round <= ROUNDS_OF_RETURN_AND_ESCAPE; ++round) {
    await session.page.keyboard.press('Enter');
    await session.page.keyboard.press('Escape');
  }
  await session.page.waitForFunction(() => !document.getElementById('confirm').open, { timeout: WAIT_SECONDS * 1000 });
  const asked = await session.page.evaluate(() => window.grittleQuestions);
  const focusAfter = await focused();
  if (asked !== ROUNDS_OF_RETURN_AND_ESCAPE || focusAfter !== focusBefore) {
    throw new Failure(`${ROUNDS_OF_RETURN_AND_ESCAPE} rounds of Return and Escape asked ${asked} times, ` +
      `and left the focus on ${focusAfter}, where it was on ${focusBefore}`);
  }
  await stillPlaying('rounds of Return and Escape');
  // A held Return asks once, and its repeats answer nothing.
  await session.key('Enter', true);
  await session.key('Enter', true);
  await session.key('Enter', false);
  await question('Return');
  await session.press('Escape');
  await stillPlaying('Escape');
  await session.press('Enter');
  await question('Return again');
  await session.page.click('#confirm-keep');
  await stillPlaying('Keep playing');
  await session.press('Enter');
  await question('Return a third time');
  await session.press('Enter');
  await session.page.waitForSelector('#ended:not([hidden])', { visible: true, timeout: WAIT_SECONDS * 1000 })
    .catch(() => { throw new Failure('the answer "End the game" does not end it'); });
  const said = await session.page.evaluate(() => ({ text: document.getElementById('ended').textContent,
    focus: document.activeElement.id }));
  if (!/ended/i.test(said.text) || said.focus !== 'again') {
    throw new Failure(`after the end the page says "${said.text}" with the focus on "${said.focus}"`);
  }
  const before = await session.frame();
  await sleep(300);
  const after = await session.frame();
  if (!before.png.equals(after.png)) throw new Failure('the field still changes after the game has ended');
  // Enter starts a fresh game.
  await Promise.all([session.page.waitForNavigation({ waitUntil: 'load' }), session.page.keyboard.press('Enter')]);
  await session.load(null);
  await session.wait('after starting again, the streams pour from the top', streamsProblem);
}

// --- checks: a phone, with fingers on the field and the buttons

async function checkPhonePage(session) {
  const help = await session.page.evaluate(() => ({
    touch: document.getElementById('help-touch').hidden ? '' : document.getElementById('help-touch').textContent,
    keys: !document.getElementById('help-keys').hidden,
  }));
  if (!help.touch.includes('finger') || !help.touch.includes('swatch') || help.keys) {
    throw new Failure(`a touch screen's help: "${help.touch}", the keyboard's ${help.keys ? 'shown' : 'hidden'}`);
  }
  await session.wait('the four streams pour', streamsProblem);
}

async function checkTouchDrag(session) {
  const expected = union(session.walls, stroke(20, 150, 100, 150, PEN_RADIUS));
  await session.touchDrag([20, 150], [100, 150]);
  try {
    await session.wait('a finger dragged over the field draws a wall stroke', session.wallsAre(expected));
  } finally {
    await session.touchLift();
  }
  session.walls = expected;
  await session.hold('lifting the finger ends the stroke', session.wallsAre(expected), 0.3);
}

async function checkMultiTouch(session) {
  // A second finger while the first draws is ignored: the first one's stroke is drawn alone.
  const expected = union(session.walls, stroke(200, 100, 200, 140, PEN_RADIUS));
  await session.touch('touchStart', [{ x: 200, y: 100, id: 1 }]);
  await session.settle(2);
  await session.touch('touchStart', [{ x: 200, y: 100, id: 1 }, { x: 260, y: 200, id: 2 }]);
  await session.settle(2);
  for (let i = 1; i <= 8; ++i) {
    await session.touch('touchMove', [{ x: 200, y: 100 + 5 * i, id: 1 }, { x: 260 + 5 * i, y: 200, id: 2 }]);
    await session.settle(1);
  }
  await session.touch('touchEnd', [{ x: 200, y: 140, id: 1 }]);   // the second finger lifts first
  await session.settle(2);
  await session.wait('with two fingers down, the first one draws its stroke and the second nothing',
    session.wallsAre(expected));
  await session.touchLift();
  session.walls = expected;
  // And the first finger of the next touch draws again.
  const next = union(expected, stroke(230, 40, 270, 40, PEN_RADIUS));
  await session.touchDrag([230, 40], [270, 40]);
  try {
    await session.wait('after a two-finger touch, one finger draws again', session.wallsAre(next));
  } finally {
    await session.touchLift();
  }
  session.walls = next;
}

async function checkTouchButtons(session) {
  await session.swatch('sand', { tap: true });
  await session.paintElementIs('sand');
  await session.swatch('plant', { tap: true });
  await session.paintElementIs('plant');
  await session.buttonUse('#radius-up', { tap: true });              // 2 -> 4
  const expected = stroke(20, 200, 50, 200, 4);
  await session.touchDrag([20, 200], [50, 200]);
  try {
    await session.wait('the buttons make the finger paint a plant stroke of radius 4',
      f => difference(f.where('plant', 0, 170, 60, 239), expected));
  } finally {
    await session.touchLift();
  }
  await session.outlineAtPen('after a finger has drawn');
  await session.buttonUse('#radius-down', { tap: true });            // back to 2
  await session.swatch('sand', { tap: true });
  await session.paintElementIs('sand');
}

const sandAtTop = frame => frame.count('sand', 40, 1, 88, 30);

async function checkEmitterButtons(session) {
  // The pen paints sand, so the emitter buttons act on the sand emitter.
  await session.buttonUse('#emitter', { tap: true });
  await session.wait('the emitter button stops the sand stream', f => (sandAtTop(f) === 0 ? null
    : `${sandAtTop(f)} sand cells still pouring`));
  await session.buttonUse('#emitter', { tap: true });
  await session.wait('a second tap restarts it', f => (f.count('sand', 62, 1, 65, 6) ? null : 'no sand pouring'));
  await session.buttonUse('#flow-down', { tap: true, times: 8 });    // 0.3 -> nothing
  await session.wait('flow down thins the sand stream to nothing', f => (sandAtTop(f) === 0 ? null : 'still pouring'));
  await session.buttonUse('#flow-up', { tap: true, times: 6 });      // back to about 0.3
  await session.wait('flow up starts it again', f => (f.count('sand', 62, 1, 65, 6) ? null : 'no sand pouring'));
}

async function checkClearButton(session) {
  await session.buttonUse('#clear', { tap: true });
  await session.wait('the clear button empties the field', f => (f.count('wall') || f.count('plant')
    ? 'walls or plant left' : streamsProblem(f)));
  session.walls = new Set();
}

// --- checks: every screen of viewports.mjs, on one page

// The field and every control inside the screen, none less than a fingertip, and the field at
// the largest whole number of device pixels a cell: one more would not fit beside the panel.
function viewportCheck(name, viewport) {
  const check = async session => {
    // A change of the touch screen or the mobile flag reloads the page by itself.
    await session.page.setViewport(viewport);
    await session.load(session.url);
    const seen = await session.page.evaluate(() => {
      const box = node => {
        const r = node.getBoundingClientRect();
        return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width, height: r.height };
      };
      const controls = [...document.querySelectorAll('#play button, #play a')].filter(node => node.getClientRects().length)
        .map(node => ({ name: node.getAttribute('aria-label') || node.textContent.trim(), ...box(node) }));
      return {
        width: document.documentElement.clientWidth, height: window.innerHeight, ratio: window.devicePixelRatio,
        scrollWidth: document.documentElement.scrollWidth, layout: document.getElementById('play').dataset.layout,
        field: box(document.getElementById('field')), panel: box(document.getElementById('panel')), controls,
        touchHelp: !document.getElementById('help-touch').hidden, keysHelp: !document.getElementById('help-keys').hidden,
      };
    });
    const { width, height, ratio, field, panel } = seen;
    await session.page.screenshot({ path: join(session.artefacts, `viewport-${name}.png`), type: 'png' });
    const within = r => r.left >= -0.5 && r.top >= -0.5 && r.right <= width + 0.5 && r.bottom <= height + 0.5;
    if (!within(field)) throw new Failure(`the field ${JSON.stringify(field)} is not inside the ${width} x ${height} screen`);
    if (seen.scrollWidth > width) throw new Failure(`the page is ${seen.scrollWidth} wide on a ${width} wide screen`);
    for (const control of seen.controls) {
      if (!within(control)) throw new Failure(`"${control.name}" is outside the screen: ${JSON.stringify(control)}`);
      if (control.width < TOUCH_TARGET - 0.01 || control.height < TOUCH_TARGET - 0.01) {
        throw new Failure(`"${control.name}" is ${control.width} x ${control.height}, less than a fingertip`);
      }
    }
    const side = width > height;
    if (seen.layout !== (side ? 'side' : 'under') ||
        (side ? panel.left < field.right : panel.top < field.bottom)) {
      throw new Failure(`a ${side ? 'landscape' : 'portrait'} screen has the panel ${seen.layout} the field`);
    }
    const cell = field.width * ratio / FIELD_WIDTH;
    if (cell < 1 || Math.abs(cell - Math.round(cell)) > 0.01 || Math.abs(field.height * ratio / FIELD_HEIGHT - cell) > 0.01) {
      throw new Failure(`the field is ${field.width} x ${field.height}: ${cell} device pixels a cell`);
    }
    // #play's padding is 8 on each side, and the gap between field and panel 12.
    const larger = (Math.round(cell) + 1) / ratio;
    if (FIELD_WIDTH * larger + (side ? panel.width + 12 : 0) + 16 <= width &&
        FIELD_HEIGHT * larger + (side ? 0 : panel.height + 12) + 16 <= height) {
      throw new Failure(`the field has ${cell} device pixels a cell, but ${cell + 1} would fit`);
    }
    if (seen.touchHelp !== Boolean(viewport.hasTouch) || seen.keysHelp === Boolean(viewport.hasTouch)) {
      throw new Failure(`the help for ${viewport.hasTouch ? 'a touch screen' : 'a keyboard'} is not the one shown`);
    }
    // On whole device pixels, where the browser paints each cell as a block of them.
    const devicePixels = [field.left, field.top, field.width, field.height].map(value => value * ratio);
    // (Within two of the layout's units, 1/64 of a CSS pixel each.)
    if (devicePixels.some(value => Math.abs(value - Math.round(value)) > ratio / 32)) {
      throw new Failure(`the field's box ${devicePixels} is not on whole device pixels`);
    }
    await session.fieldMeasure();
    const frame = await session.wait('the four streams pour', streamsProblem);
    // Chromium's screenshots resample the page where the field's box is not on whole CSS
    // pixels or a CSS pixel is not whole device pixels: there only its geometry is checked.
    const onCssPixels = [field.left, field.top, field.width, field.height].every(value => Number.isInteger(value));
    if (Number.isInteger(ratio) && onCssPixels && !frame.blocksUniform()) {
      throw new Failure('the field is not shown with square, even, unblurred cells');
    }
  };
  Object.defineProperty(check, 'name', { value: `checkViewport ${name}` });
  return check;
}

// --- checks: the palette is the program's catalogue

// Installed before the page loads: once the program has built its catalogue, and before the
// page has read it, one element's name is written over in the program's own memory.
function catalogueRenameInstall() {
  let module;
  Object.defineProperty(window, 'Module', {
    configurable: true,
    get: () => module,
    set(value) {
      module = value;
      const present = value.grittlePresent;
      value.grittlePresent = function (pixels) {
        if (!module.grittleRenamed) {
          module.grittleRenamed = true;
          const at = module._web_element_name_get(2);
          [...'grit'].forEach((letter, i) => { module.HEAPU8[at + i] = letter.charCodeAt(0); });
        }
        return present.call(this, pixels);
      };
    },
  });
}

// The palette and the readouts show the program's names, whatever they are.
async function checkPaletteFollowsTheCatalogue(session) {
  const names = await session.page.$$eval('#palette .name', nodes => nodes.map(node => node.textContent));
  if (names[2] !== 'grit' || session.palette.names[2] !== 'grit') {
    throw new Failure(`with the program's third element renamed "grit", the palette shows ${names}`);
  }
  await session.swatch('grit');
  await session.paintElementIs('grit');
  await session.textIs('#emitter-state', 'grit emitter on, flow 30 %');
}

// --- checks: without the network

// The page and its service worker offline, through the protocol; each worker keeps it only while
// its protocol session stays open.
async function offlineSet(session, offline) {
  await session.page.setOfflineMode(offline);
  for (const worker of session.workerSessions || []) await worker.detach().catch(() => {});
  session.workerSessions = [];
  if (!offline) return;
  for (const target of session.browser.targets()) {
    if (target.type() !== 'service_worker' || !target.url().startsWith(session.url)) continue;
    const cdp = await target.createCDPSession();
    await cdp.send('Network.enable');
    await cdp.send('Network.emulateNetworkConditions', { offline, latency: 0, downloadThroughput: -1, uploadThroughput: -1 });
    session.workerSessions.push(cdp);
  }
}

const cacheNames = session => session.page.evaluate(() => caches.keys());

// --- checks: releases, each a build whole, with the network slow, failing or gone

// A build as the test makes it from the built site: every file of the page that a release
// changes carries the build's name, the module in a custom section of its own, so that the page
// can tell which build each of the files it runs came from.
const BUILD_SECTION = 'grittle-build';
const BUILD_MARKS = [
  ['index.html', (text, build) => text.replace('</head>', `<meta name="grittle-build" content="${build}">\n</head>`)],
  ['page.js', (text, build) => `${text}\ndocument.documentElement.dataset.pageBuild = '${build}';\n`],
  ['page.css', (text, build) => `${text}\n:root { --grittle-build: '${build}'; }\n`],
  ['grittle.js', (text, build) => `${text}\ndocument.documentElement.dataset.glueBuild = '${build}';\n`],
  ['manifest.webmanifest', (text, build) => JSON.stringify({ ...JSON.parse(text), description: `build ${build}` })],
];

// A custom section at the module's end: section 0, its size, its name, its bytes (all under 128).
function moduleMark(module, build) {
  const name = Buffer.from(BUILD_SECTION);
  const payload = Buffer.from(build);
  return Buffer.concat([module, Buffer.from([0, 1 + name.length + payload.length, name.length]), name, payload]);
}

// The site's files as it was built, by site, kept at its first release.
const builtFiles = new Map();

// The site in the folder becomes the named build, its worker stamped as the build stamps it. The
// worker's file is written last, as a host that is updated file by file would.
function releaseMake(site, build) {
  if (!builtFiles.has(site)) {
    builtFiles.set(site, new Map([...BUILD_MARKS.map(([name]) => name), 'grittle.wasm']
      .map(name => [name, readFileSync(join(site, name))])));
  }
  const built = builtFiles.get(site);
  for (const [name, mark] of BUILD_MARKS) writeFileSync(join(site, name), mark(built.get(name).toString('utf8'), build));
  writeFileSync(join(site, 'grittle.wasm'), moduleMark(built.get('grittle.wasm'), build));
  return siteStamp(site, readFileSync(new URL('../../platform/web/page/sw.js', import.meta.url), 'utf8'));
}

// Installed before each load: the build of the module that the page compiles.
function moduleBuildProbeInstall() {
  const record = module => {
    const [section] = WebAssembly.Module.customSections(module, 'grittle-build');
    window.grittleModuleBuild = section ? new TextDecoder().decode(section) : 'none';
  };
  const { instantiate, instantiateStreaming } = WebAssembly;
  WebAssembly.instantiate = async (source, imports) => {
    const result = await instantiate(source, imports);
    record(source instanceof WebAssembly.Module ? source : result.module);
    return result;
  };
  WebAssembly.instantiateStreaming = async (source, imports) => {
    const result = await instantiateStreaming(source, imports);
    record(result.module);
    return result;
  };
}

// A host that is slow with some files or fails them, on the session's own server.
function hostMake() {
  const host = { slow: new Set(), failing: new Set(), failed: [] };
  host.hold = async (request, response) => {
    const path = new URL(request.url, 'http://localhost').pathname;
    if (host.failing.has(path)) {
      host.failed.push(path);
      response.writeHead(503, { 'Content-Type': 'text/plain; charset=utf-8', 'Cache-Control': 'no-store' });
      response.end('busy\n');
      return true;
    }
    if (host.slow.has(path)) await sleep(HOST_SLOW_SECONDS * 1000);
    return false;
  };
  return host;
}

// Slower than the four seconds that the worker once waited for the network before it took its cache's file.
const HOST_SLOW_SECONDS = 5;
// The new build's worker has fetched every file, the slow one too.
const RELEASE_SECONDS = 4 * WAIT_SECONDS;

// The page plays, every one of its files from the one build.
async function buildPlayed(session, what, build) {
  await session.wait(`${what}: the streams pour`, streamsProblem);
  const played = await session.page.evaluate(async () => ({
    'index.html': document.querySelector('meta[name="grittle-build"]')?.content,
    'page.css': getComputedStyle(document.documentElement).getPropertyValue('--grittle-build').trim().replace(/'/g, ''),
    'page.js': document.documentElement.dataset.pageBuild,
    'grittle.js': document.documentElement.dataset.glueBuild,
    'grittle.wasm': window.grittleModuleBuild,
    'manifest.webmanifest': (await (await fetch('manifest.webmanifest')).json()).description.replace('build ', ''),
  }));
  const others = Object.entries(played).filter(([, from]) => from !== build);
  if (others.length) {
    throw new Failure(`${what}: build ${build} is played with ${others.map(([file, from]) => `${file} of ${from}`).join(', ')}`);
  }
}

async function registrationWait(session, what, predicate, seconds) {
  await session.page.waitForFunction(predicate, { timeout: seconds * 1000, polling: 100 }).catch(async () => {
    const state = await session.page.evaluate(() => navigator.serviceWorker.getRegistration()
      .then(r => ['installing', 'waiting', 'active'].map(slot => `${slot} ${r?.[slot]?.state ?? 'none'}`).join(', ')));
    throw new Failure(`${what}: the page's service workers: ${state}`);
  });
}

// Offline, a reload plays from the service worker's cache without asking the server anything.
async function offlineVisit(session, what, build) {
  await offlineSet(session, true);
  try {
    const before = session.requests.count;
    await session.load(session.url);
    await buildPlayed(session, what, build);
    if (session.requests.count !== before) {
      throw new Failure(`${what}: the page asked the server for ${session.requests.count - before} files, the last ${session.requests.last}`);
    }
  } finally {
    await offlineSet(session, false);
  }
}

// Each release reaches the page whole, whatever the host does meanwhile: a visit while the new
// build's worker still fetches its files plays the old build, the visit after the worker has them
// all plays the new one, and a release whose file the host fails never takes over.
async function checkReleases(session) {
  const page = session.page;
  await registrationWait(session, 'the first visit installs a service worker',
    () => navigator.serviceWorker.getRegistration().then(r => r?.active?.state === 'activated'), WAIT_SECONDS);
  await session.load(session.url);
  await buildPlayed(session, 'the second visit', 'A');
  if (!(await page.evaluate(() => navigator.serviceWorker.controller !== null))) {
    throw new Failure('no service worker controls the second visit');
  }
  const names = await cacheNames(session);
  const cached = await page.evaluate(name => caches.open(name).then(cache => cache.keys())
    .then(requests => requests.map(request => new URL(request.url).pathname)), names[0]);
  for (const file of ['/', '/grittle.js', '/grittle.wasm', '/page.js', '/page.css', '/manifest.webmanifest',
    '/icon-192.png', '/icon-512.png', '/icon-maskable-512.png']) {
    if (names.length !== 1 || !cached.includes(file)) throw new Failure(`the caches ${names} do not hold ${file}`);
  }
  await offlineVisit(session, 'offline', 'A');
  const host = session.host;
  let current = 'A';
  for (const [build, file, how] of [['B', '/grittle.js', 'slow'], ['C', '/grittle.wasm', 'slow'], ['D', '/grittle.wasm', 'failing']]) {
    const release = `release ${build} with ${how === 'slow' ? `a ${HOST_SLOW_SECONDS} s` : 'a 503 for its'} ${file.slice(1)}`;
    host[how].add(file);
    const cacheName = releaseMake(session.site, build);
    await session.load(session.url);
    await buildPlayed(session, `the first visit after ${release}`, current);
    if (how === 'slow') {
      await registrationWait(session, `after ${release}, its worker waits with its cache whole`,
        () => navigator.serviceWorker.getRegistration().then(r => r?.waiting?.state === 'installed'), RELEASE_SECONDS);
      await session.load(session.url);
      await buildPlayed(session, `the visit after ${release} was fetched`, build);
      await page.waitForFunction(name => caches.keys().then(keys => keys.length === 1 && keys[0] === name),
        { timeout: WAIT_SECONDS * 1000 }, cacheName).catch(async () => {
        throw new Failure(`after ${release}, the caches are ${await cacheNames(session)}, not ${cacheName} alone`);
      });
      current = build;
    } else {
      // Refused once the host has failed its file; the host goes on failing it.
      const deadline = Date.now() + RELEASE_SECONDS * 1000;
      while (!host.failed.includes(file)) {
        if (Date.now() >= deadline) throw new Failure(`${release}: its worker never asked for ${file}`);
        await sleep(50);
      }
      await registrationWait(session, `${release}: its worker is refused`,
        () => navigator.serviceWorker.getRegistration().then(r => r.installing === null && r.waiting === null),
        RELEASE_SECONDS);
      await session.load(session.url);
      await buildPlayed(session, `the visit after ${release} was refused`, current);
    }
    host.slow.clear();
  }
  await offlineVisit(session, 'offline after the releases', current);
}

// Whatever the session did, the page wrote no error to the console.
async function checkConsole(session) {
  const errors = session.log.filter(line => line.startsWith('error:') || line.startsWith('page error:'));
  if (errors.length) throw new Failure(`the console has errors: ${errors.join(' | ')}`);
}

// --- checks: the game's pace on displays of other rates

// Installed before the page loads: animation frames that the test can drive itself at
// a display rate of its choice, with their times (and the page's clock, from which
// the game's frame-rate statistics come) advancing by the rate's interval each, and
// the statistics lines the page prints kept for the test. Until the test first drives
// them, animation frames are the browser's own.
function animationFramesInstall() {
  const browserRequest = window.requestAnimationFrame.bind(window);
  const browserNow = performance.now.bind(performance);
  let driven = false;
  let clock = 0;
  let waiting = [];
  window.requestAnimationFrame = callback => {
    if (!driven) return browserRequest(callback);
    waiting.push(callback);
    return waiting.length;
  };
  performance.now = () => (driven ? clock : browserNow());
  window.grittleLines = [];
  const log = console.log.bind(console);
  console.log = (...parts) => {
    window.grittleLines.push(parts.join(' '));
    log(...parts);
  };
  // Seconds of animation frames at hertz, each time moved by jitter milliseconds,
  // alternately later and earlier. Resolves to the lines printed meanwhile.
  window.grittleAnimationFramesDrive = async (hertz, seconds, jitter) => {
    if (!driven) {
      // The browser's last animation frame, already asked for, comes before the first driven one.
      driven = true;
      clock = browserNow() + 1000;
      while (waiting.length === 0) await new Promise(resolve => setTimeout(resolve, 10));
    }
    const printedBefore = window.grittleLines.length;
    const start = clock;
    const count = Math.round(hertz * seconds);
    for (let k = 1; k <= count; ++k) {
      clock = start + k * 1000 / hertz + (k % 2 ? jitter : -jitter);
      const due = waiting;
      waiting = [];
      for (const callback of due) callback(clock);
    }
    clock = start + count * 1000 / hertz + 1;
    return window.grittleLines.slice(printedBefore);
  };
}

const PACE_SECONDS = 20;

// About 60 game frames a second, counted by the game: its frame-rate statistics, and
// how many of them it printed (a pair every 50 frames).
function paceCheck(hertz, jitter) {
  const check = async session => {
    const lines = await session.page.evaluate((...drive) => window.grittleAnimationFramesDrive(...drive),
      hertz, PACE_SECONDS, jitter);
    const rates = lines.filter(line => line.startsWith('FPS: ')).map(line => Number(line.slice(5)));
    const pairs = PACE_SECONDS * 60 / 50;
    if (Math.abs(rates.length - pairs) > 1 || Math.min(...rates) < 58 || Math.max(...rates) > 62) {
      throw new Failure(`${PACE_SECONDS} s of animation frames at ${hertz} Hz: frame rates ${rates}, ` +
        `expected ${pairs} readings of 58 to 62`);
    }
  };
  Object.defineProperty(check, 'name', { value: `checkPace${hertz}Hz${jitter ? 'Wandering' : ''}` });
  return check;
}

const SESSIONS = [
  ['viewports', VIEWPORTS[0][1], [...VIEWPORTS.map(([name, viewport]) => viewportCheck(name, viewport)), checkConsole]],
  ['desktop', { width: 1280, height: 960 },
    [checkPage, checkStreams, checkButtonNames, checkManifest, checkStatistics, checkKeypad, checkClear, checkMouse,
      checkFocusLoss, checkKeyReleasedAsAnotherValue, checkPointerReleasedInAnotherTab, checkPalette, checkReadouts, checkPenOutline, checkArrowKeys, checkWheel, checkDragOut,
      checkFullscreen, checkEndDialog, checkConsole]],
  ['phone', { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true },
    [checkPhonePage, checkButtonNames, checkTouchDrag, checkMultiTouch, checkTouchButtons, checkEmitterButtons,
      checkClearButton, checkConsole]],
  ['catalogue', { width: 1280, height: 960 }, [checkPaletteFollowsTheCatalogue, checkConsole],
    { beforeLoad: catalogueRenameInstall }],
  // A wall of screens: the field 23,680 x 17,760 device pixels, a canvas of which chromium backs none.
  ['huge', { width: 8000, height: 8000, deviceScaleFactor: 3 }, [checkPenOutlineHuge, checkConsole]],
  // On a copy of the site of its own, build A of it, served apart by a host that the test may
  // slow down or fail, in a browser context of its own.
  ['releases', { width: 1280, height: 800 }, [checkReleases, checkConsole],
    { ownSite: true, beforeLoad: moduleBuildProbeInstall }],
  // A display's animation frames come at its refresh: at 60 Hz with times that wander
  // by a millisecond, every one runs a frame; at 120 Hz every second one, at 144 Hz
  // every second or third.
  ['pace', { width: 1280, height: 960 }, [paceCheck(60, 1), paceCheck(120, 0), paceCheck(144, 0)],
    { beforeLoad: animationFramesInstall }],
];

// --- the README's pictures: the same scene on a laptop and on a phone

const SCENE_VIEWPORTS = [
  ['web-laptop.png', { width: 1366, height: 768 }],
  ['web-phone.png', { width: 390, height: 844, deviceScaleFactor: 2, isMobile: true, hasTouch: true }],
];

async function sceneMake(browser, url, path, viewport) {
  const session = await Session.open(browser, url, 'scene', viewport);
  try {
    await session.wait('the game is up', streamsProblem);
    const paint = async (from, to) => {
      await session.mouseTo(...from);
      await session.page.mouse.down();
      await session.mouseTo(...to, 12);
      await session.settle(3);
      await session.page.mouse.up();
      await session.settle(2);
    };
    // A basin under the water and oil streams, a shelf under the sand.
    await paint([105, 150], [105, 215]);
    await paint([105, 215], [225, 215]);
    await paint([225, 215], [225, 150]);
    await paint([30, 170], [85, 170]);
    // A heap of sand on the shelf, poured at full flow.
    await session.press('w');
    await session.press('NumpadAdd', 14);
    await session.wait('sand heaps up on the shelf', f => (f.count('sand', 25, 110, 90, 167) > 1000 ? null
      : 'still pouring'), 30);
    await session.press('NumpadSubtract', 14);
    // The pool: water with a wide pen, then a layer of oil on it.
    await session.press('w');
    await session.press('e', 2);
    await paint([116, 204], [214, 204]);
    await paint([116, 190], [214, 190]);
    await session.press('w');
    await paint([116, 172], [214, 172]);
    await session.press('q', 2);
    await session.settle(40);
    // A plant at the right, then fire on the oil.
    await session.press('w', 4);
    await paint([300, 239], [300, 200]);
    await paint([300, 215], [290, 205]);
    await paint([300, 222], [310, 212]);
    await session.press('w');
    const oil = [...(await session.frame()).where('oil', 110, 150, 220, 212)].map(c => Math.floor(c / FIELD_WIDTH));
    const top = oil.sort((a, b) => a - b)[Math.floor(oil.length / 10)] ?? 175;
    await paint([140, top], [185, top]);
    await session.settle(2);
    // The pen over the pool, wider, on sand: its circle and the sand emitter's readout shown.
    await session.press('Digit2');
    await session.press('e', 2);
    await session.mouseTo(165, 120);
    await session.outlineShow(true);
    await session.settle(2);
    await session.page.screenshot({ path, type: 'png' });
  } finally {
    await session.close();
  }
}

// --- running

async function main() {
  const { values: options } = parseArgs({
    options: {
      site: { type: 'string', default: 'build-web' },
      artefacts: { type: 'string' },
      chromium: { type: 'string' },
      scene: { type: 'string' },
      session: { type: 'string' },
    },
  });
  const artefacts = options.artefacts || join(options.site, 'browser-test');
  rmSync(artefacts, { recursive: true, force: true });
  const executable = chromiumFind(options.chromium);
  const server = await pageServe(options.site, 0);
  const url = `http://127.0.0.1:${server.address().port}/`;
  const profile = mkdtempSync(join(tmpdir(), 'grittle-chromium-'));
  let browser;
  let passed = 0;
  let failed = 0;
  let skipped = 0;
  try {
    browser = await browserLaunch(executable, profile);
    if (options.scene) {
      for (const [name, viewport] of SCENE_VIEWPORTS) {
        await sceneMake(browser, url, join(options.scene, name), viewport);
        console.log(`saved ${join(options.scene, name)}`);
      }
      return 0;
    }
    mkdirSync(artefacts, { recursive: true });
    for (const [name, viewport, checks, { ownSite = false, beforeLoad = null } = {}] of SESSIONS) {
      if (options.session && options.session !== name) continue;
      let session;
      let own = null;
      try {
        if (ownSite) {
          const site = mkdtempSync(join(tmpdir(), 'grittle-site-'));
          cpSync(options.site, site, { recursive: true, filter: source => !source.includes('browser-test') });
          releaseMake(site, 'A');
          const requests = { count: 0 };
          const host = hostMake();
          const ownServer = await pageServe(site, 0, host.hold);
          ownServer.on('request', request => { ++requests.count; requests.last = request.url; });
          own = { site, server: ownServer, requests, host, context: await browser.createBrowserContext() };
        }
        const sessionUrl = own ? `http://127.0.0.1:${own.server.address().port}/` : url;
        session = await Session.open(browser, sessionUrl, name, viewport, { context: own?.context, beforeLoad });
        Object.assign(session, { url: sessionUrl, artefacts, browser, site: own?.site, requests: own?.requests, host: own?.host });
        // A check that fails leaves the page as it left it: the next one starts on a fresh
        // load, so that one failure hides none of the checks after it.
        for (const check of checks) {
          const what = check.name.replace(/^check/, '');
          const started = Date.now();
          try {
            if (session.failed) await session.restart();
            await check(session);
            passed += 1;
            console.log(`ok - ${name} ${what} (${((Date.now() - started) / 1000).toFixed(1)} s)`);
          } catch (error) {
            failed += 1;
            console.log(`not ok - ${name} ${what}: ${error instanceof Failure ? error.message : error.stack}`);
            console.log(`  kept: ${session.artefactsSave(artefacts, what).join(', ')}`);
            session.failed = true;
          }
        }
      } catch (error) {
        failed += 1;
        console.log(`not ok - ${name} start-up: ${error instanceof Failure ? error.message : error.stack}`);
        skipped += checks.length;
        if (session) console.log(`  kept: ${session.artefactsSave(artefacts, 'start-up').join(', ')}`);
      } finally {
        await session?.close();
        if (own) {
          await own.context.close().catch(() => {});
          own.server.close();
          rmSync(own.site, { recursive: true, force: true });
        }
      }
    }
  } finally {
    await browser?.close();
    server.close();
    rmSync(profile, { recursive: true, force: true });
  }
  console.log(`${passed} passed, ${failed} failed${skipped ? `, ${skipped} skipped` : ''}`);
  return failed === 0 && skipped === 0 ? 0 : 1;
}

// A run that hangs (a browser that never answers) fails rather than holding the build.
const watchdog = setTimeout(() => {
  console.log(`not ok - the browser test did not finish within ${RUN_SECONDS} s`);
  process.exit(1);
}, RUN_SECONDS * 1000);

main().then(status => {
  clearTimeout(watchdog);
  process.exitCode = status;
}, error => {
  clearTimeout(watchdog);
  console.log(`not ok - ${error instanceof Failure ? error.message : error.stack}`);
  process.exitCode = 1;
});
