// browser.mjs: plays the built page in headless chromium and checks what the player sees.
//
//     node tests/web/browser.mjs --site build-web [--artefacts DIR] [--chromium PATH]
//                                [--scene PNG [--scene-viewport laptop|phone]]
//
// It serves the page's folder on 127.0.0.1, starts Debian's chromium headless with a fresh
// profile, drives it through its DevTools protocol (puppeteer-core) with real key, mouse
// and touch input, and reads the field back from screenshots, classifying each cell by
// the game's own element colours. Every check waits for what it expects, up to a
// time-out. A failed session leaves its last screenshot and the browser's console log in
// the artefacts folder (default: SITE/browser-test). With --scene it builds a scene with
// the pen and the emitters instead and saves a screenshot of the page (the README's), on
// a laptop's screen or, with --scene-viewport phone, a phone's.
import { mkdtempSync, mkdirSync, rmSync, writeFileSync, accessSync, constants } from 'node:fs';
import { tmpdir } from 'node:os';
import { delimiter, join } from 'node:path';
import { parseArgs } from 'node:util';

import puppeteer from 'puppeteer-core';

import { pageServe } from '../../platform/web/serve.mjs';
import { pngDecode } from './png.mjs';

const FIELD_WIDTH = 320;
const FIELD_HEIGHT = 240;
const SCALE = 3;              // the field's cells on a desktop page, in CSS pixels
const PEN_RADIUS = 2;         // the pen's radius at start-up
const ELEMENT_NAMES = ['nothing', 'wall', 'sand', 'water', 'oil', 'salt', 'salt water', 'steam', 'plant', 'fire'];
const UNKNOWN = 255;
// The emitters: element and centre column; each pours into columns centre - 2 .. centre + 1.
const EMITTERS = [['sand', 64], ['water', 128], ['oil', 192], ['salt', 256]];
// How far a falling stream's particles may drift sideways in the upper part of the field.
const STREAM_DRIFT = 24;
const WAIT_SECONDS = 5;
const RUN_SECONDS = 240;

class Failure extends Error {}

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
  constructor(png, palette) {
    this.png = png;
    const { width, height, rgba } = pngDecode(png);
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
    const index = ELEMENT_NAMES.indexOf(name);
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
    return index === UNKNOWN ? 'unknown' : ELEMENT_NAMES[index];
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

// The game's own element colours (its surface's RGB565 values), widened to 8 bits a
// channel as the page shows them; a pixel is the element it is nearest to, if near.
class Palette {
  constructor(colours565) {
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

  css(name) {
    const [r, g, b] = this.colours[ELEMENT_NAMES.indexOf(name)];
    return `rgb(${r}, ${g}, ${b})`;
  }
}

// --- the browser

function chromiumFind(option) {
  const named = option || process.env.GRITTLE_CHROMIUM;
  if (named) return named;
  for (const folder of (process.env.PATH || '').split(delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      try {
        accessSync(join(folder, name), constants.X_OK);
        return join(folder, name);
      } catch {
        // not here
      }
    }
  }
  throw new Failure('no chromium on PATH (install Debian\'s chromium, or name it with --chromium or GRITTLE_CHROMIUM)');
}

async function browserLaunch(executablePath, profile) {
  const args = ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', `--user-data-dir=${profile}`];
  // Chromium's sandbox refuses to start as root; as any other user it stays on.
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  return puppeteer.launch({ executablePath, headless: true, args, userDataDir: profile, protocolTimeout: 60000 });
}

// --- a session: one page load, as one player would use it

class Session {
  static async open(browser, url, name, viewport, beforeLoad = null) {
    const session = new Session(name);
    session.page = await browser.newPage();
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
      { timeout: WAIT_SECONDS * 1000 });
    this.loadedAt = Date.now();
    const colours = await this.page.evaluate(names => names.map((_, i) => Module._web_element_color_get(i)),
      ELEMENT_NAMES);
    this.palette = new Palette(colours);
    await this.fieldMeasure();
  }

  async fieldMeasure() {
    this.field = await this.page.$eval('#field', canvas => {
      const r = canvas.getBoundingClientRect();
      return { x: r.left, y: r.top, width: r.width, height: r.height };
    });
  }

  // The CSS point at the centre of a cell.
  point(x, y) {
    return [this.field.x + (x + 0.5) * this.field.width / FIELD_WIDTH,
      this.field.y + (y + 0.5) * this.field.height / FIELD_HEIGHT];
  }

  async frame() {
    const png = Buffer.from(await this.page.screenshot({ type: 'png', clip: this.field }));
    this.last = png;
    return new Frame(png, this.palette);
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

  async paintElementIs(name) {
    await this.page.waitForFunction(
      (expected, colour) => document.getElementById('element-name').textContent === expected &&
        getComputedStyle(document.getElementById('element-swatch')).backgroundColor === colour,
      { timeout: WAIT_SECONDS * 1000 }, name, this.palette.css(name),
    ).catch(async () => {
      const shown = await this.text('#element-name');
      throw new Failure(`the element button shows "${shown}", expected ${name} in its colour`);
    });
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

  artefactsSave(folder) {
    mkdirSync(folder, { recursive: true });
    const saved = [join(folder, `${this.name}-console.txt`)];
    writeFileSync(saved[0], this.log.join('\n') + '\n');
    if (this.last) {
      saved.push(join(folder, `${this.name}-last.png`));
      writeFileSync(saved[1], this.last);
    }
    return saved;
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
  const controls = await session.text('#controls');
  for (const words of ['draw', 'element', 'radius', 'emitter', 'Return']) {
    if (!controls.includes(words)) throw new Failure(`the controls table says nothing of "${words}"`);
  }
}

async function checkStreams(session) {
  const seconds = 2 - (Date.now() - session.loadedAt) / 1000;
  const frame = await session.wait('the four streams within two seconds of the page starting', streamsProblem,
    Math.max(seconds, 0));
  if (!frame.blocksUniform()) throw new Failure('the field is not shown with square, unblurred cells');
}

async function checkStatistics(session) {
  await session.page.waitForFunction(() => /^FPS: \d+$/m.test(document.getElementById('statistics').textContent) &&
    /^Particle count: \d+$/m.test(document.getElementById('statistics').textContent), { timeout: WAIT_SECONDS * 1000 })
    .catch(async () => {
      throw new Failure(`the page shows no statistics lines: "${await session.text('#statistics')}"`);
    });
  // The game keeps its own 60 frames a second, whatever the display's rate.
  const rates = [...(await session.text('#statistics')).matchAll(/^FPS: (\d+)$/mg)].map(match => Number(match[1]));
  if (Math.max(...rates) > 90) throw new Failure(`frame rates ${rates}: not in step with the display`);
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
  const other = await session.page.browser().newPage();
  try {
    const expected = union(session.walls, disc(150, 180, PEN_RADIUS));
    await session.wait('the mouse button held paints at the pen', session.wallsAre(expected));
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
    await other.close().catch(() => {});
    await session.page.mouse.up();
    await session.settle();
  }
}

async function checkButtons(session) {
  await session.buttonUse('#element-next');
  await session.paintElementIs('sand');
  const region = [4, 14, 40, 30];
  await session.mousePaint([8, 20], [36, 20], f => (f.count('sand', ...region) >= 60 ? null
    : `only ${f.count('sand', ...region)} sand cells along the stroke`));
  await session.buttonUse('#element-previous');
  await session.paintElementIs('wall');
  await session.buttonUse('#radius-up');          // 2 -> 4
  await session.mousePaintWall([10, 80], [30, 80], 4);
  await session.buttonUse('#radius-down', { times: 2 });   // 4 -> 2 -> 1
  await session.mousePaintWall([10, 100], [30, 100], 1);
  await session.buttonUse('#radius-up');          // back to 2
}

async function checkReturn(session) {
  await session.press('Enter');
  await session.page.waitForSelector('#ended:not([hidden])', { visible: true, timeout: WAIT_SECONDS * 1000 })
    .catch(() => { throw new Failure('Return: the page does not say that the game has ended'); });
  const said = await session.text('#ended');
  if (!/ended/i.test(said)) throw new Failure(`Return: the page says "${said}"`);
  const before = await session.frame();
  await sleep(300);
  const after = await session.frame();
  if (!before.png.equals(after.png)) throw new Failure('Return: the field still changes after the game has ended');
  // Starting again is a fresh game.
  await Promise.all([session.page.waitForNavigation({ waitUntil: 'load' }), session.page.click('#again')]);
  await session.load(null);
  await session.wait('after starting again, the streams pour from the top', streamsProblem);
}

// --- checks: a phone, with fingers on the field and the buttons

async function checkPhonePage(session) {
  const viewport = session.page.viewport();
  const { x: left, width, height } = session.field;
  if (left < 0 || left + width > viewport.width) throw new Failure(`the field (${left} + ${width}) overflows the screen`);
  if (Math.abs(width * 3 - height * 4) > 2) throw new Failure(`the field is ${width} x ${height}, not 4:3`);
  const buttons = await session.page.$$eval('#buttons button', nodes => nodes.map(node => {
    const r = node.getBoundingClientRect();
    return { text: node.textContent, top: r.top, right: r.right, height: r.height };
  }));
  for (const button of buttons) {
    if (button.top < session.field.y + height) throw new Failure(`button "${button.text}" is not under the field`);
    if (button.right > viewport.width || button.height < 32) {
      throw new Failure(`button "${button.text}" is off screen or too small for a finger`);
    }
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
  await session.buttonUse('#element-next', { tap: true });           // wall -> sand
  await session.paintElementIs('sand');
  await session.buttonUse('#element-next', { tap: true, times: 6 }); // -> plant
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
  await session.buttonUse('#radius-down', { tap: true });            // back to 2
  await session.buttonUse('#element-previous', { tap: true, times: 6 });  // -> sand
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
  ['desktop', { width: 1280, height: 960 },
    [checkPage, checkStreams, checkStatistics, checkKeypad, checkClear, checkMouse, checkFocusLoss,
      checkKeyReleasedAsAnotherValue, checkPointerReleasedInAnotherTab, checkButtons, checkReturn]],
  ['phone', { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true },
    [checkPhonePage, checkTouchDrag, checkMultiTouch, checkTouchButtons, checkEmitterButtons, checkClearButton]],
  // A display's animation frames come at its refresh: at 60 Hz with times that wander
  // by a millisecond, every one runs a frame; at 120 Hz every second one, at 144 Hz
  // every second or third.
  ['pace', { width: 1280, height: 960 }, [paceCheck(60, 1), paceCheck(120, 0), paceCheck(144, 0)],
    animationFramesInstall],
];

// --- the README's scene

const SCENE_VIEWPORTS = {
  laptop: { width: 1320, height: 900 },
  phone: { width: 390, height: 844, deviceScaleFactor: 2, isMobile: true, hasTouch: true },
};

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
    await session.mouseTo(319, 239);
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
      'scene-viewport': { type: 'string', default: 'laptop' },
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
      const viewport = SCENE_VIEWPORTS[options['scene-viewport']];
      if (!viewport) throw new Failure(`no scene viewport ${options['scene-viewport']} (laptop or phone)`);
      await sceneMake(browser, url, options.scene, viewport);
      console.log(`saved ${options.scene}`);
      return 0;
    }
    for (const [name, viewport, checks, beforeLoad] of SESSIONS) {
      let session;
      const remaining = [...checks];
      try {
        session = await Session.open(browser, url, name, viewport, beforeLoad);
        while (remaining.length) {
          const started = Date.now();
          await remaining[0](session);
          const check = remaining.shift();
          passed += 1;
          console.log(`ok - ${name} ${check.name.replace(/^check/, '')} (${((Date.now() - started) / 1000).toFixed(1)} s)`);
        }
      } catch (error) {
        failed += 1;
        const what = remaining.length ? remaining.shift().name.replace(/^check/, '') : 'start-up';
        console.log(`not ok - ${name} ${what}: ${error instanceof Failure ? error.message : error.stack}`);
        skipped += remaining.length;
        if (session) console.log(`  kept: ${session.artefactsSave(artefacts).join(', ')}`);
      } finally {
        await session?.close();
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
