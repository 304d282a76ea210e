#pragma once
struct TGateway;

// Joins the registered client to the contact-list channel: names, status topic, the channel's
// notices, the online buddies, and whatever was kept while no client was connected.
void send_welcome(TGateway& gw);
