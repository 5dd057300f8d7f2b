// Docking and anchor arithmetic of the browser client (geometry.js).
'use strict';
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { load } = require('./load');

const G = load('format.js', 'geometry.js').geometry;

function ctl(name, p, cls) {
  return { name, cls: cls || 'panel', p: Object.assign({ visible: true }, p), snap: true };
}

function boxes(kids, cw, ch, refW, refH, opts) {
  return G.arrange(kids, cw, ch, refW, refH, opts).map((it) => [it.c.name, it.box.x, it.box.y, it.box.w, it.box.h]);
}

test('docked controls fill the edges group by group, then client takes the rest', () => {
  // Created in this order; laid out top, bottom, left, right, client.
  const kids = [
    ctl('client', { align: 'client' }),
    ctl('left', { align: 'left', width: 50 }),
    ctl('bottom', { align: 'bottom', height: 30 }),
    ctl('top1', { align: 'top', height: 20 }),
    ctl('right', { align: 'right', width: 40 }),
    ctl('top2', { align: 'top', height: 10 }),
  ];
  assert.deepEqual(boxes(kids, 400, 300, 400, 300), [
    ['top1', 0, 0, 400, 20],
    ['top2', 0, 20, 400, 10],
    ['bottom', 0, 270, 400, 30],
    ['left', 0, 30, 50, 240],
    ['right', 360, 30, 40, 240],
    ['client', 50, 30, 310, 240],
  ]);
});

test('a docked control never gets a negative size', () => {
  const kids = [ctl('top', { align: 'top', height: 80 }), ctl('client', { align: 'client' })];
  assert.deepEqual(boxes(kids, 100, 50, 100, 50), [['top', 0, 0, 100, 80], ['client', 0, 80, 100, 0]]);
});

test('anchors against a parent grown from 400 x 300 to 600 x 500', () => {
  const design = { left: 100, top: 50, width: 80, height: 40 };
  const cases = [
    // [anchors, x, y, w, h]
    [undefined, 100, 50, 80, 40],
    [['left', 'top'], 100, 50, 80, 40],
    [['left', 'right', 'top'], 100, 50, 280, 40],
    [['right', 'top'], 300, 50, 80, 40],
    [['left', 'bottom'], 100, 250, 80, 40],
    [['left', 'top', 'right', 'bottom'], 100, 50, 280, 240],
    // Neither side: the relative centre stays (centre 140/400 of the width, 70/300 of the height).
    [[], 170, 97, 80, 40],
  ];
  for (const [anchors, x, y, w, h] of cases) {
    const c = ctl('c', Object.assign({ anchors }, design));
    assert.deepEqual(boxes([c], 600, 500, 400, 300), [['c', x, y, w, h]], JSON.stringify(anchors));
  }
});

test('anchor margins are taken once from the design and again only after a geometry change', () => {
  const c = ctl('c', { left: 10, top: 10, width: 100, height: 20, anchors: ['left', 'right', 'top'] });
  assert.deepEqual(boxes([c], 300, 100, 200, 100), [['c', 10, 10, 200, 20]]);
  // The design size is what the margins were measured against; later layouts keep them.
  assert.deepEqual(boxes([c], 250, 100, 250, 100), [['c', 10, 10, 150, 20]]);
  c.snap = true;
  assert.deepEqual(boxes([c], 250, 100, 250, 100), [['c', 10, 10, 100, 20]]);
});

test('hidden controls, timers and tab sheets are not laid out here', () => {
  const kids = [
    ctl('hidden', { visible: false, align: 'top', height: 10 }),
    ctl('timer', {}, 'timer'),
    ctl('sheet', { align: 'client' }, 'tabsheet'),
    ctl('shown', { align: 'top', height: 10 }),
    ctl('free', { left: 1, top: 2, width: 3, height: 4, align: 'none' }),
  ];
  assert.deepEqual(boxes(kids, 100, 100, 100, 100), [['shown', 0, 0, 100, 10], ['free', 1, 2, 3, 4]]);
});

test('a centred control keeps its distance from the centre of a parent that grows or shrinks', () => {
  // Designed centred in 400 (left 150, width 100) and a neighbour placed relative to it.
  const cases = [
    // [parent width, left of the centred control, left of its neighbour]
    [400, 150, 260],
    [1000, 450, 560],
    [300, 100, 210],
  ];
  for (const [cw, centred, neighbour] of cases) {
    const kids = [
      ctl('c', { left: 150, top: 0, width: 100, height: 20, anchors: ['top', 'centre'] }),
      ctl('n', { left: 260, top: 0, width: 60, height: 20, anchors: ['top', 'centre'] }),
    ];
    assert.deepEqual(boxes(kids, cw, 100, 400, 100).map((b) => b[1]), [centred, neighbour], String(cw));
  }
});

test('a drawer lies over the page instead of taking its room', () => {
  for (const drawer of [true, false]) {
    const kids = [
      ctl('menu', { align: 'left', width: 150, drawer }),
      ctl('page', { align: 'client' }),
    ];
    const page = boxes(kids, 390, 700, 390, 700).find((b) => b[0] === 'page');
    assert.deepEqual(page, drawer ? ['page', 0, 0, 390, 700] : ['page', 150, 0, 240, 700]);
  }
});

test('a row of tabs spreads over a wider bar; anything else stays as designed', () => {
  const tab = (name, left, width, top) => ctl(name, { left, top: top || 0, width, height: 56 });
  const cases = [
    // [children, bar width, expected [left, width] of each]
    [[tab('a', 0, 97), tab('b', 97, 97), tab('c', 194, 97), tab('d', 291, 99)], 1366,
      [[0, 340], [340, 339], [679, 340], [1019, 347]]],
    [[tab('a', 0, 97), tab('b', 97, 97)], 194, [[0, 97], [97, 97]]],
    // A gap, a row that does not start at the edge, one on another line: not a row of tabs.
    [[tab('a', 0, 90), tab('b', 97, 97)], 1000, [[0, 90], [97, 97]]],
    [[tab('a', 4, 40), tab('b', 44, 97)], 1000, [[4, 40], [44, 97]]],
    [[tab('a', 0, 97), tab('b', 97, 97, 10)], 1000, [[0, 97], [97, 97]]],
    [[tab('a', 0, 97)], 1000, [[0, 97]]],
  ];
  for (const [kids, cw, expected] of cases) {
    const got = boxes(kids, cw, 56, cw, 56, { spread: true }).map((b) => [b[1], b[3]]);
    assert.deepEqual(got, expected, JSON.stringify(kids.map((k) => [k.p.left, k.p.width, k.p.top])) + ' in ' + cw);
  }
  // Without the bar's option the row keeps its design.
  const kids = [tab('a', 0, 97), tab('b', 97, 97)];
  assert.deepEqual(boxes(kids, 1000, 56, 1000, 56).map((b) => [b[1], b[3]]), [[0, 97], [97, 97]]);
});
