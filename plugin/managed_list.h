#pragma once
// Owning lists: everything a list holds is a TManagedItem, and the list destroys what it holds.
#include <cstdint>
#include <vector>

// The base of everything an owning list holds. The destructor is virtual so that the list
// can destroy any entry through this base.
class TManagedItem {
 public:
  TManagedItem() = default;
  TManagedItem(const TManagedItem&) = delete;
  TManagedItem& operator=(const TManagedItem&) = delete;
  virtual ~TManagedItem() = default;
};

// A list of pointers that owns its entries. Entries may be null.
class TManagedList {
 public:
  TManagedList() = default;
  TManagedList(const TManagedList&) = delete;
  TManagedList& operator=(const TManagedList&) = delete;
  // Clears first, so every entry is destroyed with the list.
  virtual ~TManagedList();

  // Destroys every entry, the last first, and leaves the list empty.
  virtual void Clear();
  // The number of non-null entries.
  virtual std::int32_t CountAssigned() const;
  // Destroys the entry at `index` (if any) and removes its slot, moving the later entries
  // down. Throws std::out_of_range for an index outside 0 .. Count() - 1.
  virtual void Delete(std::int32_t index);

  std::int32_t Count() const { return static_cast<std::int32_t>(entries_.size()); }
  // Appends; the list owns `item` from now on. Returns the new entry's index.
  std::int32_t Add(TManagedItem* item);
  // The entry at `index`, which must lie within 0 .. Count() - 1.
  TManagedItem* Get(std::int32_t index) const { return entries_[static_cast<std::size_t>(index)]; }
  // Replaces an entry without destroying the old one (the caller takes it over).
  void Put(std::int32_t index, TManagedItem* item) {
    entries_[static_cast<std::size_t>(index)] = item;
  }

 private:
  std::vector<TManagedItem*> entries_;
};

// The type of a plug-in's items.
class TPIItemsList : public TManagedList {};
