// Sending a prepared reply, whole or broken off as a fault asks, and the service-wide stop.
#pragma once

#include "reply.h"

#include <httplib.h>

namespace service {

// Called once when the service shuts down: delays and stalled bodies end at once.
void RequestStop();
bool Stopping();
// Sleeps for the given seconds, or less when the service stops meanwhile.
void SleepUnlessStopping(double seconds);

// Fills the response from the reply; file bodies are streamed through a fixed buffer.
void SendReply(const Reply& reply, httplib::Response& res);

}  // namespace service
