#include "plugin/items.h"

void TPIItem::Reset() { started = false; }

void TPIItem::Restart() {
  if (started) Stop();
  if (!started) Start();
}
