// Loopback HTTPS stand-ins for the feedback service and the analytics
// collect endpoint, started by the tests themselves.
//
//   node server.mjs <feedback|collect> <cert.pem> <key.pem> <behaviour JSON>
//
// Listens on 127.0.0.1 on a free port and prints {"port":N} as its first
// line; then prints one JSON line for every request it receives. Lines on
// standard input change the behaviour ("release" answers held requests);
// the end of standard input stops the service.
import { readFileSync } from 'node:fs';
import { createServer } from 'node:https';
import { createInterface } from 'node:readline';
import { parseEnvelope, serializeEnvelope } from '@sentry/core';

const [kind, certFile, keyFile, behaviourText] = process.argv.slice(2);
const behaviour = JSON.parse(behaviourText || '{}');
const held = [];
let releasedStatus = null;
let seenCount = 0;

function print(value) {
  process.stdout.write(JSON.stringify(value) + '\n');
}

function readBody(request) {
  return new Promise((resolve) => {
    const chunks = [];
    request.on('data', (chunk) => chunks.push(chunk));
    request.on('end', () => resolve(Buffer.concat(chunks)));
  });
}

// The envelope as the Sentry SDK's own parser reads it, and whether writing
// that parse back gives the very bytes received (less the final newline).
function readEnvelope(body) {
  try {
    const [header, items] = parseEnvelope(new Uint8Array(body));
    const decoded = items.map(([itemHeader, payload]) => {
      const text = payload instanceof Uint8Array ? Buffer.from(payload).toString('utf8') : null;
      return { header: itemHeader, payload: text === null ? payload : JSON.parse(text) };
    });
    const written = Buffer.from(serializeEnvelope([header, items]));
    const roundTrip = Buffer.concat([written, Buffer.from('\n')]).equals(body);
    return { header, items: decoded, round_trip: roundTrip };
  } catch (error) {
    return { error: String(error) };
  }
}

// "pad_to": the receipt followed by blanks up to that many bytes.
function feedbackReply(envelope) {
  if (behaviour.body !== undefined) return behaviour.body;
  const eventId = envelope.header ? envelope.header.event_id : '';
  const id = behaviour.id === 'upper' ? eventId.toUpperCase() : behaviour.id ?? eventId;
  const receipt = JSON.stringify(behaviour.extra ? { id, received: true } : { id });
  return behaviour.pad_to ? receipt.padEnd(behaviour.pad_to, ' ') : receipt;
}

// Blanks as fast as the client takes them, until it goes away.
function sendForever(response) {
  const chunk = Buffer.alloc(64 * 1024, ' ');
  const more = () => {
    while (!response.destroyed && response.write(chunk)) {}
    if (!response.destroyed) response.once('drain', more);
  };
  response.on('error', () => {});
  more();
}

function answer(response, status, headers, body) {
  response.writeHead(status, headers);
  if (behaviour.endless_body) {
    sendForever(response);
  } else if (behaviour.body_delay_ms) {
    response.flushHeaders();
    setTimeout(() => response.end(body), behaviour.body_delay_ms);
  } else {
    response.end(body);
  }
}

async function handle(request, response) {
  const body = await readBody(request);
  const url = new URL(request.url, 'https://127.0.0.1');
  const seen = {
    method: request.method,
    path: url.pathname,
    query: url.search,
    params: Object.fromEntries(url.searchParams),
    headers: request.headers,
  };
  if (kind === 'feedback') {
    seen.envelope = readEnvelope(body);
  } else {
    seen.body_text = body.toString('utf8');
    try { seen.body = JSON.parse(seen.body_text); } catch { seen.body = null; }
  }
  print(seen);

  // Answers follow "replies" one per request (the last one repeats), else "status".
  const replies = behaviour.replies || [];
  let planned = replies.length ? replies[Math.min(seenCount++, replies.length - 1)] : behaviour.status ?? 200;
  if (url.pathname === '/redirected') planned = 200;  // a client that follows redirects would succeed here
  if (planned === 'hold') {
    if (releasedStatus === null) return void held.push(response);
    planned = releasedStatus;
  }
  if (planned === 'none') return;  // keeps the connection open without a word
  const headers = { ...(behaviour.headers || {}) };
  if (planned >= 300 && planned < 400) headers.location = '/redirected';
  if (kind === 'feedback') {
    answer(response, planned, { 'content-type': 'application/json', ...headers }, feedbackReply(seen.envelope));
  } else {
    answer(response, planned, headers, '');
  }
}

const server = createServer({ cert: readFileSync(certFile), key: readFileSync(keyFile) }, (request, response) => {
  handle(request, response).catch((error) => {
    print({ error: String(error) });
    response.destroy();
  });
});
server.listen(0, '127.0.0.1', () => print({ port: server.address().port }));

const control = createInterface({ input: process.stdin });
control.on('line', (line) => {
  const [command, status] = line.trim().split(' ');
  if (command === 'release') {
    releasedStatus = Number(status || 204);
    while (held.length) answer(held.shift(), releasedStatus, {}, '');
  }
});
control.on('close', () => process.exit(0));
