"""One line per frame and per event, on standard error."""

import sys
import time

from .flap import type_name, visible


class Log:
    def __init__(self, stream=None):
        self.stream = stream if stream is not None else sys.stderr

    def line(self, who, text):
        now = time.time()
        stamp = time.strftime("%H:%M:%S", time.localtime(now)) + ".%03d" % int(now % 1 * 1000)
        try:
            self.stream.write("%s %s %s\n" % (stamp, who, text))
            self.stream.flush()
        except (OSError, ValueError):
            pass  # a closed stderr must not take the server down

    def frame(self, who, arrow, frame_type, seq, data):
        self.line(who, '%s %s seq=%d len=%d "%s"'
                  % (arrow, type_name(frame_type), seq, len(data), visible(data)))

    def raw(self, who, arrow, what, data):
        self.line(who, '%s %s len=%d "%s"' % (arrow, what, len(data), visible(data)))

    def event(self, who, text):
        self.line(who, "** " + text)

    def warn(self, who, text):
        self.line(who, "!! " + text)
