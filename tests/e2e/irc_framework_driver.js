// An irc-framework client for the end-to-end tests: connects to 127.0.0.1 on the port given
// as the first argument, takes commands as JSON lines on stdin and reports the library's
// events as JSON lines on stdout. Whatever the library makes of the server's lines is what
// its users' clients (The Lounge, Kiwi IRC ...) show.
'use strict';
const readline = require('readline');
const IRC = require('irc-framework');

const port = Number(process.argv[2]);
const client = new IRC.Client();

function report(event, fields) {
  process.stdout.write(JSON.stringify(Object.assign({ event }, fields)) + '\n');
}

client.on('registered', (e) => {
  report('registered', { nick: e.nick, caps: client.network.cap.enabled });
});
for (const type of ['privmsg', 'notice', 'action']) {
  client.on(type, (e) => {
    report(type, { nick: e.nick, target: e.target, message: e.message, time: e.time || null });
  });
}
client.on('join', (e) => report('join', { nick: e.nick, channel: e.channel, time: e.time || null }));
client.on('part', (e) => report('part', { nick: e.nick, channel: e.channel }));
client.on('userlist', (e) => report('userlist', { channel: e.channel, users: e.users.map((u) => u.modes.join('') + ':' + u.nick) }));
client.on('topic', (e) => report('topic', { channel: e.channel, topic: e.topic }));
client.on('ctcp response', (e) => report('ctcp response', { nick: e.nick, type: e.type, message: e.message }));
client.on('irc error', (e) => report('irc error', { error: e.error, nick: e.nick || null, reason: e.reason || null }));
client.on('close', () => report('close', {}));

const commands = {
  say: (c) => client.say(c.target, c.message),
  ctcp: (c) => client.ctcpRequest(c.target, c.type),
  whois: (c) =>
    client.whois(c.nick, (e) =>
      report('whois', { nick: e.nick, error: e.error || null, server: e.server || null, server_info: e.server_info || null })),
  quit: (c) => client.quit(c.message),
  // What the library took from the server's 005.
  network: () =>
    report('network', {
      name: client.network.name,
      casemapping: client.network.supports('CASEMAPPING'),
      chantypes: client.network.supports('CHANTYPES'),
      prefix: client.network.supports('PREFIX'),
    }),
};

readline.createInterface({ input: process.stdin }).on('line', (line) => {
  const c = JSON.parse(line);
  commands[c.command](c);
});

client.connect({ host: '127.0.0.1', port, nick: 'joe', username: 'joe', gecos: 'Joe', auto_reconnect: false });
