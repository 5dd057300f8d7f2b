/*
 * Pages of rows and sets of selected indices, as grids and list boxes keep them. No DOM; node
 * loads it.
 */
(function (T) {
  'use strict';

  var num = T.format.num;

  // The number of pages of n rows, pageSize rows each (0 or less: one page of everything).
  function pageCount(n, pageSize) {
    var ps = num(pageSize, 0);
    return ps > 0 ? Math.max(1, Math.ceil(n / ps)) : 1;
  }

  // The rows [from, to) shown on page `page` (clamped to the pages there are).
  function pageRange(n, pageSize, page) {
    var ps = num(pageSize, 0);
    if (ps <= 0) return { from: 0, to: n };
    var pg = Math.min(Math.max(0, num(page, 0)), pageCount(n, ps) - 1);
    return { from: pg * ps, to: Math.min(n, pg * ps + ps) };
  }

  // A sorted copy of the index set `list` with i in it when `on`, without it otherwise.
  function withIndex(list, i, on) {
    var set = Array.isArray(list) ? list.slice() : [];
    var k = set.indexOf(i);
    if (on && k < 0) set.push(i);
    if (!on && k >= 0) set.splice(k, 1);
    return set.sort(function (a, b) { return a - b; });
  }

  // withIndex for every index of [from, to).
  function withRange(list, from, to, on) {
    var set = Array.isArray(list) ? list.slice() : [];
    for (var i = from; i < to; i++) set = withIndex(set, i, on);
    return set;
  }

  T.paging = { pageCount: pageCount, pageRange: pageRange, withIndex: withIndex, withRange: withRange };
})(globalThis.Torvan = globalThis.Torvan || {});
