// handle.h - handle values and the per-kind handle table.
//
// A handle is a non-negative int: bits 27-30 the object kind, bits 16-26 an
// 11-bit check number that wraps from 2047 to 0, bits 0-15 the slot. A
// handle is accepted only when its kind matches, its slot is inside the
// table and occupied, and the occupant carries the same check number, so a
// stale handle to a reused slot is refused.
#pragma once

#include <cstdint>

namespace ferro {

// The kinds this library makes; the numbers are those handles have always
// carried, so a stored handle keeps meaning the same kind.
enum HandleKind : int {
  kHandleGraph = 1,
  kHandleSound = 2,
  kHandleFont = 4,
};

constexpr int kHandleKindShift = 27;
constexpr int kHandleCheckShift = 16;
constexpr int kHandleCheckMask = 0x07FF0000;
constexpr int kHandleSlotMask = 0xFFFF;
constexpr int kHandleCheckWrap = 2048;

constexpr int MakeHandle(int kind, int check, int slot) {
  return (kind << kHandleKindShift) | ((check & 0x7FF) << kHandleCheckShift) | (slot & kHandleSlotMask);
}
constexpr int HandleKindOf(int handle) { return (handle >> kHandleKindShift) & 0xF; }
constexpr int HandleCheckOf(int handle) { return (handle & kHandleCheckMask) >> kHandleCheckShift; }
constexpr int HandleSlotOf(int handle) { return handle & kHandleSlotMask; }

// The layout is part of the public contract (handles are compared, stored
// and checked for -1 by programs): the fields tile bits 0-30 without
// overlapping, and bit 31 stays clear so that no handle is negative.
static_assert(kHandleSlotMask == (1 << kHandleCheckShift) - 1, "the slot takes bits 0-15");
static_assert(kHandleCheckMask == (kHandleCheckWrap - 1) << kHandleCheckShift, "the check number takes bits 16-26");
static_assert(kHandleCheckShift + 11 == kHandleKindShift, "the kind starts where the check number ends");
static_assert(kHandleKindShift + 4 == 31, "the kind takes bits 27-30");
static_assert(MakeHandle(15, kHandleCheckWrap - 1, kHandleSlotMask) == 0x7FFFFFFF, "every field at its largest");
static_assert(MakeHandle(kHandleGraph, 0, 0) == 0x08000000 && MakeHandle(kHandleSound, 0, 0) == 0x10000000 &&
                  MakeHandle(kHandleFont, 0, 0) == 0x20000000,
              "kind numbers");
static_assert(HandleKindOf(MakeHandle(kHandleFont, 2047, 65535)) == kHandleFont &&
                  HandleCheckOf(MakeHandle(kHandleFont, 2047, 65535)) == 2047 &&
                  HandleSlotOf(MakeHandle(kHandleFont, 2047, 65535)) == 65535,
              "fields read back");

// A fixed table of record pointers for one kind of handle. Records are owned
// by the caller; the table only tracks slots, check numbers, the live count
// and the area end (one past the highest slot in use).
template <class Record, int Capacity>
class HandleTable {
 public:
  explicit HandleTable(int kind) : kind_(kind) {}

  static constexpr int capacity() { return Capacity; }
  int live() const { return live_; }
  int area_end() const { return area_end_; }
  int next_check() const { return next_check_; }

  // The record behind a handle, or nullptr when the handle is not valid for
  // this table.
  Record *Get(int handle) const {
    const int slot = SlotOf(handle);
    return slot < 0 ? nullptr : slots_[slot];
  }

  // The slot a valid handle names, or -1.
  int SlotOf(int handle) const {
    if (handle < 0 || HandleKindOf(handle) != kind_) return -1;
    const int slot = HandleSlotOf(handle);
    if (slot >= Capacity || !slots_[slot]) return -1;
    if (checks_[slot] != HandleCheckOf(handle)) return -1;
    return slot;
  }

  Record *AtSlot(int slot) const { return slot >= 0 && slot < Capacity ? slots_[slot] : nullptr; }
  int HandleAtSlot(int slot) const { return MakeHandle(kind_, checks_[slot], slot); }

  // Stores a record in the slot at the area end, or in the first empty slot
  // when the area end has reached the capacity. Returns the handle, or -1
  // when the table is full.
  int Add(Record *record) {
    if (live_ >= Capacity) return -1;
    int slot = area_end_;
    if (slot >= Capacity) {
      slot = 0;
      while (slot < Capacity && slots_[slot]) slot++;
      if (slot >= Capacity) return -1;
    }
    const int check = next_check_;
    next_check_ = (next_check_ + 1) % kHandleCheckWrap;
    return Place(record, slot, check);
  }

  // Re-creates a record under a given handle whose slot is empty (sound
  // handles can be rebuilt in place). -1 when the slot is taken.
  int AddAt(Record *record, int handle) {
    const int slot = HandleSlotOf(handle);
    if (handle < 0 || HandleKindOf(handle) != kind_ || slot >= Capacity || slots_[slot]) return -1;
    return Place(record, slot, HandleCheckOf(handle));
  }

  // Clears the slot of a valid handle and returns its record (nullptr when
  // the handle is not valid). The area end drops past trailing empty slots.
  Record *Remove(int handle) {
    const int slot = SlotOf(handle);
    if (slot < 0) return nullptr;
    Record *record = slots_[slot];
    slots_[slot] = nullptr;
    live_--;
    if (live_ == 0) {
      area_end_ = 0;
    } else if (slot == area_end_ - 1) {
      while (area_end_ > 0 && !slots_[area_end_ - 1]) area_end_--;
    }
    return record;
  }

  // Forgets everything, including the check counter.
  void Clear() {
    for (int i = 0; i < Capacity; i++) slots_[i] = nullptr;
    live_ = area_end_ = next_check_ = 0;
  }

 private:
  int Place(Record *record, int slot, int check) {
    slots_[slot] = record;
    checks_[slot] = static_cast<uint16_t>(check);
    live_++;
    if (slot >= area_end_) area_end_ = slot + 1;
    return MakeHandle(kind_, check, slot);
  }

  int kind_;
  int live_ = 0;
  int area_end_ = 0;
  int next_check_ = 0;
  Record *slots_[Capacity] = {};
  uint16_t checks_[Capacity] = {};
};

}  // namespace ferro
