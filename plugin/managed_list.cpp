#include "plugin/managed_list.h"

#include <stdexcept>
#include <string>

TManagedList::~TManagedList() { TManagedList::Clear(); }

void TManagedList::Clear() {
  // An entry's destructor may append to the list (or, in principle, delete from it), so the
  // count is read afresh each round and the list is only empty when nothing is left.
  while (!entries_.empty()) Delete(Count() - 1);
}

std::int32_t TManagedList::CountAssigned() const {
  std::int32_t count = 0;
  for (const TManagedItem* entry : entries_)
    if (entry) ++count;
  return count;
}

void TManagedList::Delete(std::int32_t index) {
  if (index < 0 || index >= Count())
    throw std::out_of_range("list index out of bounds (" + std::to_string(index) + ")");
  // The slot is emptied before the entry goes, so that a walk of the list from inside the
  // entry's destructor skips it instead of meeting a half-destroyed object.
  TManagedItem* entry = entries_[static_cast<std::size_t>(index)];
  entries_[static_cast<std::size_t>(index)] = nullptr;
  delete entry;
  if (index < Count()) entries_.erase(entries_.begin() + index);
}

std::int32_t TManagedList::Add(TManagedItem* item) {
  try {
    entries_.push_back(item);
  } catch (...) {
    delete item;  // owned from the call on, even when it could not be stored
    throw;
  }
  return Count() - 1;
}
