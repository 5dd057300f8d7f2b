#!/usr/bin/env node
'use strict';
// The load and fault run (`./torvan soak [--minutes N] [--sessions N] [--interval-ms N]`):
// a data server, a directory and a runtime on loopback; the runtime starts while the directory
// is down (its cached application information is used); SESSIONS sessions click for MINUTES
// minutes, each every INTERVAL ms; a third of the way in the data server is killed and started
// again; later the application's TEMP folder (a small tmpfs) is full for a while. It prints what
// it measured and each check, and exits 1 when a check failed.
const fs = require('fs');
const path = require('path');
const os = require('os');
const { Program, kListening, run } = require('./processes');
const { Session, request } = require('./session');

function options(argv) {
  const o = { build: argv[0], minutes: 10, sessions: 1000, intervalMs: 2000 };
  for (let i = 1; i < argv.length; i += 2) {
    const v = Number(argv[i + 1]);
    if (!(v > 0)) throw new Error('bad value for ' + argv[i]);
    if (argv[i] === '--minutes') o.minutes = v;
    else if (argv[i] === '--sessions') o.sessions = v;
    else if (argv[i] === '--interval-ms') o.intervalMs = v;
    else throw new Error('unknown option ' + argv[i]);
  }
  if (!o.build) throw new Error('usage: soak.js BUILD_DIR [--minutes N] [--sessions N] [--interval-ms N]');
  return o;
}

const sleep = (ms) => new Promise((r) => setTimeout(r, Math.max(0, ms)));
const { performance } = require('perf_hooks');
const now = () => performance.now();
const APP = 'soak';
const DATABASE = 'TORVAN_soak';

// Three buttons, each counting in its own label when its script ran to the end: a read, a
// write to the database, and a zip file written into TEMP.
function button(name, y, first, counter) {
  return '<Control_' + name + '>\r\nStart=20<c>' + y + '<c>9<c>100<c>30<c><c>' + name +
    '\r\nExecLogical=OnlyLogical\r\nExecLogical.SQLString1=' + first +
    '\r\nExecLogical.SQLString2=Calculated(@' + counter + '+1;' + counter + ';0;)\r\n</Control_' + name + '>\r\n';
}
function label(name, y) {
  return '<Control_' + name + '>\r\nStart=20<c>' + y + '<c>8<c>200<c>30<c><c>0\r\n</Control_' + name + '>\r\n';
}
const PAGE = '<Config>\r\nLogicalFunctionVarCh=;\r\n</Config>\r\n<Controls>\r\n' +
  ['Shown', 'Reads', 'Saves', 'Zips', 'Read', 'Save', 'Zip'].map((n) => n + '=Control\r\n').join('') +
  '</Controls>\r\n<Control_Body>\r\nOutSideOpenPage=1\r\n</Control_Body>\r\n' +
  label('Shown', 10) + label('Reads', 40) + label('Saves', 70) + label('Zips', 100) +
  button('Read', 140, 'GetDBOneDataToCompenont(Shown;Items;name;id=1)', 'Reads') +
  button('Save', 180, 'ExecSqlNoReturn(INSERT INTO Clicks (v) VALUES (1);0)', 'Saves') +
  button('Zip', 220, 'FileToZip(soak;0;TEMP)', 'Zips');

function percentile(sorted, p) {
  if (!sorted.length) return 0;
  return sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * p))];
}

async function main() {
  const o = options(process.argv.slice(2));
  const build = path.resolve(o.build);
  const bin = {
    data: path.join(build, 'tools/dataserver/torvan-dataserver'),
    directory: path.join(build, 'tools/directory/torvan-directory'),
    runtime: path.join(build, 'src/app/torvan-runtime'),
  };
  const work = path.join(build, 'soak-run');
  // A run that ended abruptly may have left its TEMP tmpfs mounted.
  for (const line of fs.readFileSync('/proc/mounts', 'utf8').split('\n')) {
    const at = line.split(' ')[1];
    if (at && at.startsWith(work + '/')) { try { run(['umount', at]); } catch (e) { /* reported by rmSync */ } }
  }
  fs.rmSync(work, { recursive: true, force: true });
  const dirs = { data: path.join(work, 'data'), root: path.join(work, 'root'), logs: path.join(work, 'logs') };
  Object.values(dirs).forEach((d) => fs.mkdirSync(d, { recursive: true }));
  const temp = path.join(dirs.root, 'files/SRC', APP, 'TEMP');
  for (const sub of ['Report', 'UIPicture', 'TEMP']) fs.mkdirSync(path.join(dirs.root, 'files/SRC', APP, sub), { recursive: true });

  const password = require('crypto').randomBytes(9).toString('hex');
  const conn = 'Provider=SQLOLEDB.1;Password=' + password + ';Persist Security Info=True;User ID=' + APP +
    ';Initial Catalog=' + DATABASE + ';Data Source=127.0.0.1,1433';
  run([bin.data, 'adduser', '--data', dirs.data, DATABASE, APP, password]);
  const data = new Program('dataserver', [bin.data, 'serve', '--listen', '127.0.0.1:0', '--data', dirs.data,
    '--max-connections', String(o.sessions * 2 + 16)], dirs.logs);
  const dataPort = Number((await data.start(kListening))[1]);
  data.argv[3] = '127.0.0.1:' + dataPort;  // a restart takes the same port
  const call = (method, value) => run([bin.data, 'call', '--connect', '127.0.0.1:' + dataPort, '--user', APP,
    '--conn', conn, method, value, '<p>']);
  const sql = (s) => call('ExecSqlStringNoReturn', s);
  const quote = (v) => "'" + v.replace(/'/g, "''") + "'";
  sql('CREATE TABLE TORVAN_DudiviRevu_data (PageName nvarchar(100), PageMx ntext)');
  sql('CREATE TABLE TORVAN_Init_data (SZLX nvarchar(50), SZLR ntext)');
  sql("INSERT INTO TORVAN_Init_data (SZLX, SZLR) VALUES ('FRAME_CONFIG', '')");
  sql("INSERT INTO TORVAN_DudiviRevu_data (PageName, PageMx) VALUES ('MainPage', " + quote(PAGE) + ')');
  sql('CREATE TABLE Items (id int, name nvarchar(20))');
  sql("INSERT INTO Items (id, name) VALUES (1, 'soak')");
  sql('CREATE TABLE Clicks (v int)');

  fs.writeFileSync(path.join(work, 'apps.ini'), '[' + APP + ']\nDbHost=127.0.0.1\nDbPort=1433\nDataServerIP=127.0.0.1\n' +
    'DataServerPort=' + dataPort + '\nWebServerIP=127.0.0.1\nWebServerPort=8077\nDbPassword=' + password +
    '\nDbType=MSSQL\nPageCacheMode=2\n');
  const directory = new Program('directory', [bin.directory, '--listen', '127.0.0.1:0', '--table', path.join(work, 'apps.ini')], dirs.logs);
  const directoryPort = Number((await directory.start(kListening))[1]);
  const config = path.join(dirs.root, 'Config.ini');
  fs.writeFileSync(config, ['MPort=0', 'Listen=127.0.0.1', 'ServerRoot=' + dirs.root,
    'DirectoryUrl=http://127.0.0.1:' + directoryPort, 'MMaxSessions=' + (o.sessions + 100),
    'MSessionTimeout=3600000', 'HealthDataServers=127.0.0.1:' + dataPort, ''].join('\r\n'));
  const runtime = new Program('runtime', [bin.runtime, '--config', config], dirs.logs);
  const kRuntime = /listening on http:\/\/[^/]*:(\d+)\//;

  // A full disk under TEMP: a small tmpfs there, when this machine lets us mount one.
  let tmpfs = false;
  try {
    run(['mount', '-t', 'tmpfs', '-o', 'size=2m', 'tmpfs', temp]);
    tmpfs = true;
  } catch (e) {
    console.log('soak: cannot mount a tmpfs on TEMP (' + String(e.message).split('\n')[0] + '); the full-disk phase is skipped');
  }
  fs.writeFileSync(path.join(temp, 'seed.txt'), 'soak\n'.repeat(100));

  const checks = [];
  const check = (name, ok, detail) => { checks.push({ name, ok, detail }); };
  const figures = {};
  try {
    // The directory answers once, so the runtime caches the application's information; then it
    // is down while the runtime starts again.
    let port = Number((await runtime.start(kRuntime))[1]);
    await new Session(port).open('HYDWID=' + APP);
    await runtime.stop();
    await directory.stop();
    port = Number((await runtime.start(kRuntime))[1]);
    const health = await request(port, 'GET', '/healthz');
    figures.healthWithoutDirectory = health.status + ' ' + health.body.trim();

    const sessions = [];
    const openErrors = [];
    for (let i = 0; i < o.sessions; i += 50) {
      await Promise.all(Array.from({ length: Math.min(50, o.sessions - i) }, async () => {
        const s = new Session(port);
        try { await s.open('HYDWID=' + APP); sessions.push(s); } catch (e) { openErrors.push(String(e.message)); }
      }));
    }
    check('sessions open with the directory down (cached application information)',
      sessions.length === o.sessions, sessions.length + ' of ' + o.sessions + (openErrors.length ? '; first error: ' + openErrors[0] : ''));

    const duration = o.minutes * 60000;
    const t0 = now() + 1000;
    const end = t0 + duration;
    const events = [];  // [intended offset, latency, session index, button, outcome, text]
    const rss = [];
    const outage = { kill: t0 + duration * 0.3, back: 0 };
    const full = { from: t0 + duration * 0.55, to: t0 + duration * 0.7 };

    const clicker = async (s, i) => {
      let k = 0;
      for (;;) {
        const intended = t0 + (i / sessions.length) * o.intervalMs + k++ * o.intervalMs;
        if (intended >= end) return;
        const wait = intended - now();
        if (wait > 0) await sleep(wait);
        const which = i === 0 ? 'Zip' : Math.random() < 0.15 ? 'Save' : 'Read';
        const r = await s.click(which, which === 'Zip' ? 'Zips' : which === 'Save' ? 'Saves' : 'Reads');
        events.push([intended - t0, now() - intended, i, which, r.outcome, r.text || '']);
      }
    };
    const faults = (async () => {
      const sample = () => rss.push([now() - t0, runtime.rssKiB(), data.rssKiB()]);
      const timer = setInterval(sample, 5000);
      sample();
      await sleep(outage.kill - now());
      await data.stop('SIGKILL');
      outage.killed = now();
      await sleep(5000);
      outage.restarting = now();
      await data.start(kListening);
      outage.back = now();
      if (tmpfs) {
        await sleep(full.from - now());
        const filler = fs.openSync(path.join(temp, 'filler'), 'w');
        const chunk = Buffer.alloc(4096);
        try { for (;;) fs.writeSync(filler, chunk); } catch (e) { /* ENOSPC: full */ }
        fs.closeSync(filler);
        await sleep(full.to - now());
        fs.unlinkSync(path.join(temp, 'filler'));
      }
      await sleep(end - now());
      clearInterval(timer);
      sample();
    })();
    await Promise.all([...sessions.map(clicker), faults]);
    await sleep(500);

    // Latency from the intended send time, outside the faults and inside them.
    const inWindow = (e, a, b) => e[0] + t0 >= a && e[0] + t0 < b;
    const faultFree = (e) => !inWindow(e, outage.kill - 1000, outage.back + 10000);
    const lat = (list) => list.map((e) => e[1]).sort((a, b) => a - b);
    const steady = lat(events.filter(faultFree));
    const all = lat(events);
    figures.clicks = events.length;
    figures.clicksPerSecond = Math.round(events.length / (duration / 1000));
    const ms = (v) => Math.round(v * 100) / 100;
    figures.latencyMs = { p50: ms(percentile(steady, 0.5)), p99: ms(percentile(steady, 0.99)), max: ms(steady[steady.length - 1] || 0),
      p99WithFaults: ms(percentile(all, 0.99)), maxWithFaults: ms(all[all.length - 1] || 0) };
    figures.rssKiB = rss;

    // Memory: the runtime's resident size from a fifth of the run to its end.
    const warm = rss.find((r) => r[0] >= duration * 0.2) || rss[0];
    const last = rss[rss.length - 1];
    const growth = (last[1] - warm[1]) / warm[1];
    figures.runtimeRssGrowth = { fromKiB: warm[1], toKiB: last[1], percent: Math.round(growth * 1000) / 10 };
    // The data server started again mid-run: its size from just after the restart to the end.
    const restarted = rss.find((r) => r[0] + t0 >= outage.back + 10000) || last;
    figures.dataServerRss = { afterRestartKiB: restarted[2], endKiB: last[2] };
    check('runtime memory does not grow under steady clicking (at most 10 % from a fifth of the run to its end)',
      growth <= 0.10, warm[1] + ' KiB -> ' + last[1] + ' KiB');

    // The data server's outage: errors shown while it was away, every session going on after.
    // Clicks sent after the kill and before the restart began: the data server was gone for all.
    const during = events.filter((e) => inWindow(e, outage.killed, outage.restarting) && e[3] !== 'Zip');
    const duringErrors = during.filter((e) => e[4] === 'error');
    figures.outage = { clicks: during.length, errors: duringErrors.length,
      firstError: duringErrors.length ? duringErrors[0][5] : '' };
    check('clicks while the data server is away show an error', during.length > 0 && duringErrors.length === during.length,
      duringErrors.length + ' of ' + during.length + ' clicks; shown: ' + figures.outage.firstError);
    const recovered = new Set(events.filter((e) => e[0] + t0 >= outage.back + 10000 && e[4] === 'ok').map((e) => e[2]));
    const clickedLate = new Set(events.filter((e) => e[0] + t0 >= outage.back + 10000).map((e) => e[2]));
    const stuck = [...clickedLate].filter((i) => !recovered.has(i));
    check('every session goes on after the data server is back', stuck.length === 0,
      stuck.length + ' of ' + clickedLate.size + ' sessions without a successful click after it');

    // Nothing reported as saved that the database does not hold.
    const saves = events.filter((e) => e[3] === 'Save');
    const savedOk = saves.filter((e) => e[4] === 'ok').length;
    const rows = Number((call('ExecSqlStringReturnOneRecord', 'SELECT COUNT(*) FROM Clicks').match(/\d+/) || ['-1'])[0]);
    figures.saves = { reportedSaved: savedOk, reportedFailed: saves.length - savedOk, rows };
    check('every save reported as done is in the database', rows >= savedOk && rows <= saves.length,
      savedOk + ' reported saved, ' + (saves.length - savedOk) + ' reported failed, ' + rows + ' rows');

    if (tmpfs) {
      const zips = (a, b) => events.filter((e) => e[3] === 'Zip' && inWindow(e, a, b));
      const whileFull = zips(full.from + 200, full.to);
      const after = zips(full.to + 1000, end);
      figures.fullDisk = { clicks: whileFull.length, ok: whileFull.filter((e) => e[4] === 'ok').length,
        shown: whileFull.length ? whileFull[0][5] : '', okAfter: after.filter((e) => e[4] === 'ok').length };
      check('a file written into a full TEMP fails with a message and is never reported as written',
        whileFull.length > 0 && figures.fullDisk.ok === 0, JSON.stringify(figures.fullDisk));
      check('writing into TEMP works again once there is room', figures.fullDisk.okAfter > 0, figures.fullDisk.okAfter + ' zips');
    } else {
      check('full TEMP (skipped: no tmpfs)', true, 'mount not permitted here');
    }
    const ended = sessions.filter((s) => s.ended).length;
    check('no session ended', ended === 0, ended + ' ended');
    const metrics = await request(port, 'GET', '/metrics');
    figures.metrics = metrics.body.split('\n').filter((l) => /^torvan_(sessions|events_total|remote_call_errors_total|script_failures_total|http_responses_total)/.test(l));
  } finally {
    await runtime.stop();
    await data.stop();
    await directory.stop();
    if (tmpfs) { try { run(['umount', temp]); } catch (e) { console.log('soak: umount ' + temp + ' failed'); } }
  }

  const report = { options: { minutes: o.minutes, sessions: o.sessions, intervalMs: o.intervalMs },
    machine: os.cpus().length + ' CPUs, ' + Math.round(os.totalmem() / 2 ** 30) + ' GiB', figures, checks };
  fs.writeFileSync(path.join(work, 'results.json'), JSON.stringify(report, null, 2));
  const { rssKiB, ...shown } = figures;
  console.log(JSON.stringify(shown, null, 2));
  for (const c of checks) console.log((c.ok ? 'PASS ' : 'FAIL ') + c.name + ': ' + c.detail);
  console.log('soak: results in ' + path.join(work, 'results.json') + ', logs in ' + dirs.logs);
  process.exit(checks.every((c) => c.ok) ? 0 : 1);
}

main().catch((e) => { console.error('soak: ' + e.stack); process.exit(1); });
