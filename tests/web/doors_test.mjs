// SPDX-License-Identifier: MIT
// One run, four doors: the same seed, scenario values and frame through `flyswarm-lab record
// --png`, `flyswarm-lab trace`, the Python module and the lab page give the same flies and the
// same picture. Each door's flies ("x,y" lines in fly order) and picture (640 x 480 colour
// indices) are hashed alike here; a door that disagrees with the others is named with its row.
//
//   node doors_test.mjs --site DIR --npm DIR --lab FLYSWARM_LAB [--python /usr/bin/python3]
//
// The module is the one built beside the lab, in its folder's python/.
import { spawnSync } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import { check, launch, parseArgs, runLab, serve, tempDir, waitFor } from './harness.mjs';

const WIDTH = 640;
const HEIGHT = 480;

// Seeds, scenario values (the lab's options, the page's fragment keys and the module's keywords
// alike) and the frames to compare at. The points are at the arena's corners, the largest and
// the smallest swarm, the largest seed.
const ROWS = [
  { seed: '12', values: {}, frames: [0, 1, 300] },
  { seed: '18446744073709551615', values: { flies: '1' }, frames: [1, 5000] },
  { seed: '7', values: { flies: '499', hunger: '0.9' }, frames: [300, 5000] },
  { seed: '3', values: { start: '1,1', dung: '498,463', eater: '1,463', fear: '0.1' },
    frames: [0, 5000] },
  { seed: '99', values: { start: '498,463', dung: '1,1', eater: '498,1', flies: '499',
    hunger: '0.1', fear: '0.9' }, frames: [1, 300] },
];

const sha = (data) => crypto.createHash('sha256').update(data).digest('hex').slice(0, 16);

function rowName(row) {
  const options = Object.entries(row.values).map(([k, v]) => ` --${k} ${v}`).join('');
  return `seed ${row.seed}${options}`;
}

function labOptions(row) {
  return ['--seed', row.seed, ...Object.entries(row.values).flatMap(([k, v]) => [`--${k}`, v])];
}

// The colour indices of a 4-bit palette PNG as record writes it, after checking that its
// palette is `palette`.
function pngIndices(file, palette) {
  const bytes = fs.readFileSync(file);
  let offset = 8;
  let header = null;
  let plte = null;
  const data = [];
  while (offset < bytes.length) {
    const length = bytes.readUInt32BE(offset);
    const type = bytes.toString('latin1', offset + 4, offset + 8);
    const body = bytes.subarray(offset + 8, offset + 8 + length);
    if (type === 'IHDR') {
      header = { width: body.readUInt32BE(0), height: body.readUInt32BE(4), depth: body[8],
        colour: body[9], interlace: body[12] };
    } else if (type === 'PLTE') {
      plte = body;
    } else if (type === 'IDAT') {
      data.push(body);
    }
    offset += 12 + length;
  }
  check(header && header.width === WIDTH && header.height === HEIGHT && header.depth === 4 &&
    header.colour === 3 && header.interlace === 0, `${file}: not a 640 x 480 4-bit palette PNG: ` +
    JSON.stringify(header));
  for (let i = 0; i < 16; ++i) {
    check(plte && palette[i].every((c, k) => plte[3 * i + k] === c),
      `${file}: its palette entry ${i} is not the module's PALETTE ${palette[i]}`);
  }
  const raw = zlib.inflateSync(Buffer.concat(data));
  const stride = WIDTH / 2;
  const out = Buffer.alloc(WIDTH * HEIGHT);
  let previous = Buffer.alloc(stride);
  for (let y = 0; y < HEIGHT; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = Buffer.from(raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1)));
    for (let x = 0; x < stride; ++x) {
      const a = x > 0 ? line[x - 1] : 0;
      const b = previous[x];
      const c = x > 0 ? previous[x - 1] : 0;
      let add = 0;
      if (filter === 1) {
        add = a;
      } else if (filter === 2) {
        add = b;
      } else if (filter === 3) {
        add = (a + b) >> 1;
      } else if (filter === 4) {
        const p = a + b - c;
        const pa = Math.abs(p - a);
        const pb = Math.abs(p - b);
        const pc = Math.abs(p - c);
        add = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      } else {
        check(filter === 0, `${file}: line ${y} has filter ${filter}`);
      }
      line[x] = (line[x] + add) & 0xff;
      out[y * WIDTH + 2 * x] = line[x] >> 4;
      out[y * WIDTH + 2 * x + 1] = line[x] & 15;
    }
    previous = line;
  }
  return out;
}

// The door `record --png`: the picture.
function recordDoor(ctx, row, frame) {
  const png = path.join(ctx.temp, `record-${row.seed}-${frame}.png`);
  runLab(ctx.lab, ['record', ...labOptions(row), '--frames', String(frame), '--png', png]);
  return { picture: pngIndices(png, ctx.palette) };
}

// The door `trace`: the flies at `frame` (trace writes frame 0 and every K-th frame up to N).
function traceDoor(ctx, row, frame) {
  const csv = runLab(ctx.lab, ['trace', ...labOptions(row), '--frames', String(frame),
    '--every', String(Math.max(frame, 1)), '--csv', '-']);
  const [head, ...lines] = csv.trim().split('\n');
  const column = Object.fromEntries(head.split(',').map((name, i) => [name, i]));
  const flies = lines.map((line) => line.split(','))
    .filter((cells) => Number(cells[column.frame]) === frame)
    .sort((p, q) => Number(p[column.fly]) - Number(q[column.fly]))
    .map((cells) => `${cells[column.x]},${cells[column.y]}\n`).join('');
  return { flies };
}

// The module's door, for every frame of the table in one Python: a new run each, step(N), its
// positions and picture(); and the module's PALETTE.
const PYTHON = `
import base64, json, sys
import flyswarm
rows = json.loads(sys.argv[1])
out = {"palette": flyswarm.PALETTE.tolist(), "runs": []}
for row in rows:
    values = {k: (tuple(int(c) for c in v.split(",")) if "," in v else
                  (int(v) if k == "flies" else float(v))) for k, v in row["values"].items()}
    for frame in row["frames"]:
        run = flyswarm.Run(int(row["seed"]), **values)
        run.step(frame)
        flies = "".join(f"{x},{y}\\n" for x, y in run.positions.tolist())
        picture = base64.b64encode(run.picture().tobytes()).decode()
        out["runs"].append({"flies": flies, "picture": picture})
json.dump(out, sys.stdout)
`;

function pythonDoor(ctx) {
  const folder = path.join(path.dirname(ctx.lab), 'python');
  check(fs.existsSync(folder), `no Python module beside the lab: ${folder}`);
  const result = spawnSync(ctx.python, ['-c', PYTHON, JSON.stringify(ROWS)], {
    encoding: 'utf8', timeout: 600000, killSignal: 'SIGKILL', maxBuffer: 1 << 30,
    env: { ...process.env, PYTHONPATH: folder } });
  check(result.status === 0, `the Python module: status ${result.status}: ${result.stderr}`);
  const out = JSON.parse(result.stdout);
  const runs = out.runs.map((run) => ({ flies: run.flies, picture: Buffer.from(run.picture, 'base64') }));
  return { palette: out.palette, runs };
}

// The door of the lab page: opened at the row's fragment with frame=N, read once it is paused
// there: its canvas back to colour indices through the palette, and its flies.
async function pageDoor(ctx, row, frame) {
  const fragment = new URLSearchParams({ seed: row.seed, ...row.values, frame: String(frame) });
  const page = await ctx.browser.newPage();
  try {
    await page.goto(`${ctx.url}lab.html#${fragment.toString().replaceAll('%2C', ',')}`);
    await waitFor(`the lab page paused at frame ${frame} (${rowName(row)})`, async () => {
      const t = await page.title();
      return t.includes(`\u2014 frame ${frame} \u2014`) && /\u2014 paused$/.test(t);
    }, 180000);
    const seen = await page.evaluate(async (palette) => {
      const screen = document.getElementById('screen');
      const rgba = screen.getContext('2d').getImageData(0, 0, screen.width, screen.height).data;
      const index = new Map(palette.map((c, i) => [(c[0] << 16) | (c[1] << 8) | c[2], i]));
      let hex = '';
      let stray = null;
      for (let i = 0; i < rgba.length; i += 4) {
        const found = index.get((rgba[i] << 16) | (rgba[i + 1] << 8) | rgba[i + 2]);
        if (found === undefined && stray === null) {
          stray = `(${(i / 4) % screen.width}, ${Math.floor(i / 4 / screen.width)}) is ` +
            `${rgba[i]},${rgba[i + 1]},${rgba[i + 2]}, no colour of the palette`;
        }
        hex += (found ?? 0).toString(16);
      }
      return { width: screen.width, height: screen.height, hex, stray,
        flies: await window.flyswarmLab.flies() };
    }, ctx.palette);
    check(seen.width === WIDTH && seen.height === HEIGHT,
      `the page's canvas is ${seen.width} x ${seen.height}`);
    check(seen.stray === null, `the page, ${rowName(row)} frame ${frame}: ${seen.stray}`);
    return { flies: seen.flies, picture: Buffer.from(seen.hex.split('').map((h) => parseInt(h, 16))) };
  } finally {
    await page.close();
  }
}

// The doors that disagree with the most of them, for one of "flies" and "picture".
function disagreeing(doors, what) {
  const hashes = Object.fromEntries(Object.entries(doors)
    .filter(([, seen]) => seen[what] !== undefined).map(([door, seen]) => [door, sha(seen[what])]));
  const counts = {};
  for (const hash of Object.values(hashes)) {
    counts[hash] = (counts[hash] || 0) + 1;
  }
  const most = Object.keys(counts).sort((a, b) => counts[b] - counts[a])[0];
  const odd = Object.keys(hashes).filter((door) => hashes[door] !== most);
  return odd.length ? `${what}: ${Object.entries(hashes).map(([d, h]) => `${d} ${h}`).join(', ')}`
    + (counts[most] > 1 ? `; ${odd.join(' and ')} differ${odd.length > 1 ? '' : 's'}` : '; all differ')
    : null;
}

async function main(args) {
  const site = await serve(args.site);
  const browser = await launch(args.npm);
  const temp = tempDir();
  const ctx = { url: site.url, browser, lab: args.lab, temp, python: args.python || '/usr/bin/python3' };
  const faults = [];
  let compared = 0;
  try {
    const python = pythonDoor(ctx);
    ctx.palette = python.palette;
    check(ctx.palette.length === 16, `the module's PALETTE has ${ctx.palette.length} colours`);
    let run = 0;
    for (const [number, row] of ROWS.entries()) {
      for (const frame of row.frames) {
        const doors = { record: recordDoor(ctx, row, frame), trace: traceDoor(ctx, row, frame),
          python: python.runs[run++], page: await pageDoor(ctx, row, frame) };
        const flies = Number(row.values.flies || 0);
        for (const [door, seen] of Object.entries(doors)) {
          if (seen.flies !== undefined) {
            const count = seen.flies.split('\n').length - 1;
            if (flies ? count !== flies : count < 1) {
              faults.push(`row ${number + 1} (${rowName(row)}) frame ${frame}: ${door} gives ` +
                `${count} flies${flies ? `, not ${flies}` : ''}`);
            }
          }
        }
        for (const what of ['flies', 'picture']) {
          const fault = disagreeing(doors, what);
          if (fault) {
            faults.push(`row ${number + 1} (${rowName(row)}) frame ${frame}: ${fault}`);
          }
        }
        console.log(`row ${number + 1} (${rowName(row)}) frame ${frame}: flies ` +
          `${sha(doors.page.flies)}, picture ${sha(doors.page.picture)}`);
        ++compared;
      }
    }
    check(faults.length === 0, `the doors disagree:\n  ${faults.join('\n  ')}`);
    check(compared === ROWS.reduce((n, row) => n + row.frames.length, 0), `only ${compared} compared`);
    console.log(`doors_agree: passed (${compared} runs through record, trace, the module and the page)`);
    return 0;
  } catch (error) {
    console.error(`doors_agree: FAILED: ${error.stack || error}`);
    return 1;
  } finally {
    await browser.close();
    await site.close();
    fs.rmSync(temp, { recursive: true, force: true });
  }
}

process.exitCode = await main(parseArgs(process.argv.slice(2)));
