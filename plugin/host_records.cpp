#include "plugin/host_records.h"

#include <cstring>

void init_record(void* record, std::size_t size) {
  std::memset(record, 0, size);
  const auto stored = static_cast<std::int32_t>(size);
  std::memcpy(record, &stored, sizeof stored);
}

void fixed_copy(char* field, std::size_t width, std::string_view text) {
  if (width == 0) return;
  std::memset(field, 0, width);
  const std::size_t count = text.size() < width - 1 ? text.size() : width - 1;
  if (count) std::memcpy(field, text.data(), count);
}

void fixed_copy(char* field, std::size_t width, const char* text) {
  fixed_copy(field, width, std::string_view(text_or_empty(text)));
}

bool texts_equal(const char* a, const char* b) {
  return std::strcmp(text_or_empty(a), text_or_empty(b)) == 0;
}

char* heap_text_dup(const char* text) {
  if (!text) return nullptr;
  const std::size_t length = std::strlen(text);
  char* block = new char[length + 1];
  std::memcpy(block, text, length + 1);
  return block;
}

void heap_text_release(char*& holder) {
  if (!holder) return;
  delete[] holder;
  holder = nullptr;
}

void heap_text_replace(char*& holder, const char* text) {
  // Copied before the release, so that replacing a text by itself stays sound.
  char* copy = heap_text_dup(text);
  heap_text_release(holder);
  holder = copy;
}
