#include "shell/bridge_script.hpp"

namespace shell::bridge {
namespace {

// A call whose argument text fits in one piece goes whole: {key, cmd, args}. A longer one goes in pieces,
// one at a time, each sent once the host took the one before, so the window serves other work between
// two pieces: the first {key, cmd, part, length, text} names the command (the host refuses it there,
// before any argument is read, and keeps the call's place among the others from then on), the last
// {key, part, text, end} is answered with the call's answer. A refused piece's answer is the call's.
const char* kScript = R"JS((function () {
  "use strict";
  if (window.top !== window || window.__TOLVAR_SHELL__) return;
  var mh = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.tolvar;
  if (!mh) return;
  var KEY = "@KEY@";
  var PIECE = @PIECE@;
  var TAKEN = '{"ok":true,"value":null}';
  var transfers = 0;
  var receivers = { channel: null, event: null };
  // The end of the next piece from `at`, never between the two halves of a surrogate pair: each piece is
  // converted to UTF-8 on its own.
  function pieceEnd(args, at) {
    var end = Math.min(at + PIECE, args.length);
    var last = args.charCodeAt(end - 1);
    return end < args.length && last >= 0xd800 && last <= 0xdbff ? end - 1 : end;
  }
  var shell = {
    invoke: function (cmd, argsJson) {
      var args = String(argsJson);
      cmd = String(cmd);
      if (args.length <= PIECE) return mh.postMessage({ key: KEY, cmd: cmd, args: args });
      var part = ++transfers;
      var at = 0;
      var send = function () {
        var end = pieceEnd(args, at);
        var message = { key: KEY, part: part, text: args.slice(at, end) };
        if (at === 0) {
          message.cmd = cmd;
          message.length = args.length;
        }
        at = end;
        if (at >= args.length) {
          message.end = true;
          return mh.postMessage(message);
        }
        return mh.postMessage(message).then(function (reply) { return reply === TAKEN ? send() : reply; });
      };
      return send();
    },
    onChannelMessage: function (fn) { receivers.channel = fn; },
    onEvent: function (fn) { receivers.event = fn; },
    __deliver: function (batch) {
      for (var i = 0; i < batch.length; i++) {
        var m = batch[i];
        try {
          if (m[0] === 0) { if (receivers.channel) receivers.channel(m[1], m[2]); }
          else if (receivers.event) receivers.event(m[1], m[2], m[3]);
        } catch (e) { setTimeout(function () { throw e; }); }
      }
    }
  };
  Object.freeze(shell);
  Object.defineProperty(window, "__TOLVAR_SHELL__", { value: shell, writable: false, configurable: false });
})();)JS";

}  // namespace

std::string page_script(const std::string& key, size_t piece_units) {
  std::string source = kScript;
  source.replace(source.find("@KEY@"), 5, key);
  source.replace(source.find("@PIECE@"), 7, std::to_string(piece_units));
  return source;
}

}  // namespace shell::bridge
