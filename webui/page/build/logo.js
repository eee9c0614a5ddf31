// The product logo, drawn at build time so the repository holds no binary
// artwork: a blue rounded square carrying a white ring and a plus sign.
import { deflateSync } from 'node:zlib'

const SIZE = 256
const BLUE = [0x16, 0x87, 0xcf]
const WHITE = [0xff, 0xff, 0xff]

function roundedSquare(x, y) {
  const half = 120
  const radius = 56
  const qx = Math.abs(x - 128) - (half - radius)
  const qy = Math.abs(y - 128) - (half - radius)
  const outside = Math.hypot(Math.max(qx, 0), Math.max(qy, 0))
  return outside + Math.min(Math.max(qx, qy), 0) - radius
}

function ring(x, y) {
  return Math.abs(Math.hypot(x - 116, y - 136) - 56) - 19
}

function plus(x, y) {
  const dx = Math.abs(x - 190)
  const dy = Math.abs(y - 66)
  const bar = (a, b) => Math.max(a - 26, b - 9)
  return Math.min(bar(dx, dy), bar(dy, dx))
}

// Signed distance to pixel coverage: one pixel of soft edge.
const cover = (distance) => Math.min(Math.max(0.5 - distance, 0), 1)

function pixel(x, y) {
  const shape = cover(roundedSquare(x, y))
  const mark = Math.max(cover(ring(x, y)), cover(plus(x, y)))
  const rgb = BLUE.map((c, i) => Math.round(c + (WHITE[i] - c) * mark))
  return [...rgb, Math.round(255 * shape)]
}

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1
  return c >>> 0
})

function crc32(bytes) {
  let c = 0xffffffff
  for (const b of bytes) c = CRC_TABLE[(c ^ b) & 0xff] ^ (c >>> 8)
  return (c ^ 0xffffffff) >>> 0
}

function chunk(type, data) {
  const body = Buffer.concat([Buffer.from(type, 'ascii'), data])
  const out = Buffer.alloc(body.length + 8)
  out.writeUInt32BE(data.length, 0)
  body.copy(out, 4)
  out.writeUInt32BE(crc32(body), body.length + 4)
  return out
}

export function renderLogo() {
  const row = SIZE * 4 + 1
  const raw = Buffer.alloc(row * SIZE)
  for (let y = 0; y < SIZE; y++) {
    for (let x = 0; x < SIZE; x++) {
      raw.set(pixel(x + 0.5, y + 0.5), y * row + 1 + x * 4)
    }
  }
  const header = Buffer.alloc(13)
  header.writeUInt32BE(SIZE, 0)
  header.writeUInt32BE(SIZE, 4)
  header.set([8, 6, 0, 0, 0], 8)
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header),
    chunk('IDAT', deflateSync(raw, { level: 9 })),
    chunk('IEND', Buffer.alloc(0)),
  ])
}

export function logoPlugin() {
  return {
    name: 'ombrix-logo',
    configureServer(server) {
      server.middlewares.use('/icon.png', (_req, res) => {
        res.setHeader('Content-Type', 'image/png')
        res.end(renderLogo())
      })
    },
    generateBundle() {
      this.emitFile({ type: 'asset', fileName: 'icon.png', source: renderLogo() })
    },
  }
}
