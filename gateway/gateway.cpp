#include "gateway/gateway.h"

#include "gateway/hidden_texts.h"

TGateway* gateway_instance = nullptr;

TGateway::TGateway() : hidden_version(hidden::k_version_text) {}
