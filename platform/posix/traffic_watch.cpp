#include "platform/posix/traffic_watch.h"

namespace platform::posix {
namespace {
TrafficWatch* the_watch = nullptr;
}  // namespace

void set_traffic_watch(TrafficWatch* watch) { the_watch = watch; }
TrafficWatch* traffic_watch() { return the_watch; }

}  // namespace platform::posix
