/*
 * The texts the client shows by itself, by key. The boot data's "texts" replace them key by key,
 * so what appears on screen is the server's configuration as sent; the values here are what a
 * server that sends fewer keys falls back on. Templates take {0}, {1}, … for their numbers.
 * Loads in the browser and in node (no DOM).
 */
(function (T) {
  'use strict';

  var DEFAULTS = {
    ok: '确定',
    cancel: '取消',
    close: '关闭',
    alertTitle: '提示',
    choose: '选择文件…',
    upload: '上传文件',
    noFile: '未选择文件',
    netError: '无法连接服务器，请检查网络后重试。',
    serverError: '服务器错误',
    loading: '正在加载…',
    pageOf: '第 {0} / {1} 页',
    rowsOf: '显示 {0} - {1} 条，共 {2} 条',
    noRows: '没有数据',
    firstPage: '首页',
    prevPage: '上一页',
    nextPage: '下一页',
    lastPage: '末页',
    reenter: '重新进入',
    progress: '进度'
  };
  // The time-out box of a server that sends none of its own texts speaks the client's words.
  DEFAULTS.serverUnavailable = DEFAULTS.netError;
  DEFAULTS.connectionError = DEFAULTS.alertTitle;
  DEFAULTS.retry = DEFAULTS.ok;

  var current = Object.assign({}, DEFAULTS);

  // Takes the server's texts; keys it does not send keep their defaults, non-text values are ignored.
  function use(fromServer) {
    current = Object.assign({}, DEFAULTS);
    if (!fromServer || typeof fromServer !== 'object') return;
    Object.keys(fromServer).forEach(function (k) {
      if (typeof fromServer[k] === 'string') current[k] = fromServer[k];
    });
  }

  function get(key) {
    return Object.prototype.hasOwnProperty.call(current, key) ? current[key] : '';
  }

  // The text `key` with {0}, {1}, … replaced by the further arguments.
  function fill(key) {
    var args = Array.prototype.slice.call(arguments, 1);
    return get(key).replace(/\{(\d+)\}/g, function (m, i) {
      return Number(i) < args.length ? String(args[Number(i)]) : m;
    });
  }

  T.texts = { use: use, get: get, fill: fill };
})(globalThis.Torvan = globalThis.Torvan || {});
