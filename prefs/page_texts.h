#pragma once
// The two texts of the page's information box.
#include <string>

namespace page_texts {
// Four paragraphs: that Gatelink is an independent add-on, the warranty and liability
// disclaimer, and the same again in plain words.
const std::string& disclaimer();
// Nine paragraphs: what Gatelink is and does, its restrictions, security, flooding, the
// playback, signing on from the perform list.
const std::string& information();
}  // namespace page_texts
