// serve.mjs: serves a built page's folder on 127.0.0.1, as any static host would.
//
//     node platform/web/serve.mjs [FOLDER]    (PORT sets the port, 8000 unless set; 0 picks a free one)
//
// The browser test imports pageServe and serves the folder the same way. 127.0.0.1 is a
// secure context to browsers, so the page's service worker registers there over plain
// HTTP; from another machine's address it would take HTTPS.
import { createReadStream, statSync } from 'node:fs';
import { createServer } from 'node:http';
import { extname, join, normalize, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';

// Browsers compile a module while it downloads only when it comes as application/wasm,
// register a service worker only from a script type, and read a manifest of its own type.
const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm',
  '.webmanifest': 'application/manifest+json; charset=utf-8',
  '.json': 'application/json; charset=utf-8',
  '.png': 'image/png',
  '.svg': 'image/svg+xml',
  '.ico': 'image/x-icon',
  '.txt': 'text/plain; charset=utf-8',
};

function fileFind(root, url) {
  let path;
  try {
    path = decodeURIComponent(new URL(url, 'http://localhost').pathname);
  } catch {
    return null;
  }
  if (path.endsWith('/')) path += 'index.html';
  // Only files inside the folder: a path that climbs out of it is not found.
  const file = normalize(join(root, path));
  if (file !== root && !file.startsWith(root + sep)) return null;
  try {
    return statSync(file).isFile() ? file : null;
  } catch {
    return null;
  }
}

// Resolves to the listening server once it has its port (server.address().port). The browser
// test's hostHold, if given, sees each request first and answers as a slow or failing host
// would: it resolves to true once it has answered the request itself, else to false, when the
// file is sent.
export function pageServe(folder, port, hostHold = null) {
  const root = resolve(folder);
  const server = createServer(async (request, response) => {
    if (hostHold && await hostHold(request, response)) return;
    const file = request.method === 'GET' || request.method === 'HEAD' ? fileFind(root, request.url) : null;
    if (file === null) {
      response.writeHead(404, { 'Content-Type': 'text/plain; charset=utf-8' });
      response.end('not found\n');
      return;
    }
    // Every load is the latest build: no caching between rebuilds.
    response.writeHead(200, {
      'Content-Type': TYPES[extname(file)] || 'application/octet-stream',
      'Cache-Control': 'no-store',
    });
    if (request.method === 'HEAD') {
      response.end();
      return;
    }
    createReadStream(file).pipe(response);
  });
  return new Promise((resolvePromise, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', () => resolvePromise(server));
  });
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const folder = process.argv[2] || 'build-web';
  const port = process.env.PORT ? Number(process.env.PORT) : 8000;
  if (!Number.isInteger(port) || port < 0 || port > 65535) {
    console.error(`serve: PORT must be a port number, not "${process.env.PORT}"`);
    process.exit(2);
  }
  try {
    statSync(join(folder, 'index.html'));
  } catch {
    console.error(`serve: no ${join(folder, 'index.html')}; build it with make build-web`);
    process.exit(1);
  }
  pageServe(folder, port).then(server => {
    console.log(`Grittle is served from ${folder}/: open http://127.0.0.1:${server.address().port}/ (Ctrl-C stops it)`);
  }, error => {
    console.error(`serve: cannot listen on 127.0.0.1:${port}: ${error.message}`);
    process.exit(1);
  });
}
