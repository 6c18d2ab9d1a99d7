// icon.mjs: the page's icons, drawn here as the field would show them: a stream of sand pouring
// onto a heap beside a pool of water held by a wall, with a plant growing out of the pool.
//
// The picture is 32 x 32 cells in the catalogue's colours, enlarged without smoothing; the
// maskable icon keeps it inside the circle that a launcher's mask never cuts, on the field's
// black. Every pixel follows from the code alone, so a build makes the same files every time.
import { deflateSync } from 'node:zlib';

const CELLS = 32;

// The catalogue's colours (src/sandbox.cpp), as the page shows them.
const COLOURS = {
  nothing: [0, 0, 0],
  wall: [100, 100, 100],
  sand: [255, 230, 127],
  water: [0, 50, 255],
  plant: [32, 204, 32],
};

// A fixed sequence of numbers 0..1 for the grains' places: the same picture every time.
function grainsSequence() {
  let state = 0x2545f491;
  return () => {
    state ^= state << 13;
    state ^= state >>> 17;
    state ^= state << 5;
    return (state >>> 0) / 4294967296;
  };
}

function picture() {
  const next = grainsSequence();
  const cells = Array.from({ length: CELLS }, () => Array(CELLS).fill('nothing'));
  const put = (x, y, name) => {
    if (x >= 0 && x < CELLS && y >= 0 && y < CELLS) cells[y][x] = name;
  };
  // The floor and the pool's wall on the right.
  for (let x = 0; x < CELLS; ++x) put(x, 31, 'wall');
  for (let y = 16; y < 31; ++y) put(30, y, 'wall'), put(31, y, 'wall');
  // The heap: a slope of sand from its peak under the stream, loose at its surface.
  const peak = 10;
  for (let x = 0; x <= 23; ++x) {
    const top = 17 + Math.round(Math.abs(x - peak) * 0.95);
    for (let y = Math.min(top, 30); y <= 30; ++y) put(x, y, 'sand');
    if (top <= 30 && next() < 0.5) put(x + (next() < 0.5 ? -1 : 1), top - 1, 'sand');
  }
  // The pool in the hollow between the heap and the wall.
  for (let y = 24; y <= 30; ++y) {
    for (let x = peak; x < 30; ++x) if (cells[y][x] === 'nothing') put(x, y, 'water');
  }
  // The stream from the emitter at the top, spreading a little as it falls.
  for (let y = 1; y < 16; ++y) {
    const spread = 1 + Math.floor(y / 6);
    for (let x = peak - spread; x <= peak + spread; ++x) if (next() < 0.45) put(x, y, 'sand');
  }
  // The plant: a stem out of the pool with leaves to both sides.
  for (let y = 12; y < 24; ++y) put(26 + (y % 4 === 0 ? 1 : 0), y, 'plant');
  for (const [x, y] of [[25, 14], [24, 13], [28, 17], [29, 16], [25, 20], [24, 19], [28, 12], [27, 11]]) put(x, y, 'plant');
  return cells;
}

// An RGB PNG, not interlaced, every row unfiltered.
function pngEncode(width, height, rgb) {
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = bytes => {
    let c = 0xffffffff;
    for (const byte of bytes) c = crcTable[(c ^ byte) & 255] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (type, body) => {
    const head = Buffer.alloc(8);
    head.writeUInt32BE(body.length, 0);
    head.write(type, 4, 'latin1');
    const tail = Buffer.alloc(4);
    tail.writeUInt32BE(crc(Buffer.concat([head.subarray(4), body])), 0);
    return Buffer.concat([head, body, tail]);
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8;   // bits per channel
  header[9] = 2;   // RGB
  const raw = Buffer.alloc((width * 3 + 1) * height);
  for (let y = 0; y < height; ++y) rgb.copy(raw, y * (width * 3 + 1) + 1, y * width * 3, (y + 1) * width * 3);
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk('IHDR', header),
    chunk('IDAT', deflateSync(raw, { level: 9 })), chunk('IEND', Buffer.alloc(0))]);
}

// The icon of size x size pixels; a maskable one keeps the picture inside the central
// circle of 80 % of the size, which no launcher's mask cuts.
export function iconDraw(size, maskable = false) {
  const cells = picture();
  // The largest whole number of pixels per cell whose square fits the safe circle.
  const cell = maskable ? Math.floor((0.8 * size) / Math.SQRT2 / CELLS) : Math.floor(size / CELLS);
  const offset = Math.floor((size - cell * CELLS) / 2);
  const rgb = Buffer.alloc(size * size * 3);
  for (let y = 0; y < size; ++y) {
    for (let x = 0; x < size; ++x) {
      const cx = Math.floor((x - offset) / cell);
      const cy = Math.floor((y - offset) / cell);
      const inside = cx >= 0 && cx < CELLS && cy >= 0 && cy < CELLS;
      COLOURS[inside ? cells[cy][cx] : 'nothing'].forEach((value, channel) => { rgb[(y * size + x) * 3 + channel] = value; });
    }
  }
  return pngEncode(size, size, rgb);
}

// The icons the manifest names: file name, size and whether it is maskable.
export const ICONS = [
  ['icon-192.png', 192, false],
  ['icon-512.png', 512, false],
  ['icon-maskable-512.png', 512, true],
];
