// A loopback HTTPS stand-in for the update server, started by the tests.
//
//   node update_server.mjs <cert.pem> <key.pem> <dir>
//
// Listens on 127.0.0.1 on a free port and prints {"port":N} as its first
// line, then one JSON line for every request it receives. Each request is
// answered from <dir>/routes.json, read afresh every time, so a test can
// change the answers between requests:
//   { "/path": { "status": 200, "file": "name in dir" | "body": "text",
//                "chunk": bytes, "delay_ms": pause before each chunk,
//                "no_length": true } }
// Unknown paths get 404. The end of standard input stops the service.
import { createReadStream, readFileSync, statSync } from 'node:fs';
import { createServer } from 'node:https';
import { join } from 'node:path';

const [certFile, keyFile, dir] = process.argv.slice(2);
const print = (value) => process.stdout.write(JSON.stringify(value) + '\n');
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// A file is read as it is sent, so that a large package never sits in this
// process's memory either.
function* pieces(bytes, chunk) {
  for (let at = 0; at < bytes.length; at += chunk) yield bytes.subarray(at, at + chunk);
}

function source(route) {
  if (route.file === undefined) {
    const body = Buffer.from(route.body ?? '');
    return { length: body.length, pieces: pieces(body, route.chunk ?? (body.length || 1)) };
  }
  const path = join(dir, route.file);
  return { length: statSync(path).size, pieces: createReadStream(path, { highWaterMark: route.chunk ?? 1 << 20 }) };
}

// Resolves once the reply may take more, or has gone.
const drained = (response) => new Promise((resolve) => {
  const done = () => { response.off('drain', done); response.off('close', done); resolve(); };
  response.on('drain', done);
  response.on('close', done);
});

async function answer(request, response) {
  const url = new URL(request.url, 'https://127.0.0.1');
  print({ method: request.method, path: url.pathname, query: url.search.slice(1), headers: request.headers });
  const routes = JSON.parse(readFileSync(join(dir, 'routes.json'), 'utf8'));
  const route = routes[url.pathname];
  if (!route) return void response.writeHead(404).end();
  const { length, pieces: body } = source(route);
  response.writeHead(route.status ?? 200, route.no_length ? {} : { 'content-length': length });
  for await (const piece of body) {
    if (route.delay_ms) await pause(route.delay_ms);
    if (response.destroyed) return;  // leaving the loop closes the file
    if (!response.write(piece)) await drained(response);
  }
  response.end();
}

const server = createServer({ cert: readFileSync(certFile), key: readFileSync(keyFile) }, (request, response) => {
  answer(request, response).catch((error) => {
    print({ error: String(error) });
    response.destroy();
  });
});
server.listen(0, '127.0.0.1', () => print({ port: server.address().port }));
process.stdin.on('data', () => {});
process.stdin.on('end', () => process.exit(0));
