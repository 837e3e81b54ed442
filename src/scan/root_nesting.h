// SPDX-License-Identifier: GPL-3.0-or-later
// Places a category leaves out of itself: the roots of other categories that
// lie inside its own (a cache row inside ~/.cache, apt's archives inside
// /var/cache) and its own kept places. The size store keeps every folder's
// true size; what is left out is subtracted from the totals and rows that
// hold it, and the emptying goes around it instead of through it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "catalog/records.h"
#include "scan/size_store.h"

namespace kelvara::RootNesting {

// The candidates lying strictly below one of the roots, in the candidates'
// order, without duplicates.
std::vector<std::string> inside(const std::vector<std::string>& candidates,
                                const std::vector<std::string>& roots);

// The paths not lying at or below another one of them (the first of equal
// paths stays), in their order.
std::vector<std::string> outermost(const std::vector<std::string>& paths);

// Whether a pattern could name something at or below one of the roots, or
// something that holds one of them: its components before the first one with
// a wildcard are compared, without looking at the disk.
bool mayMeet(const std::string& pattern, const std::vector<std::string>& roots);

// The bytes of the excluded places strictly below path, as the store holds
// them (outermost places only; a place the store has no size for counts 0).
std::int64_t excludedBytesBelow(const std::string& path, const std::vector<std::string>& excluded,
                                const SizeStore& store);

// The sum of the roots' stored sizes less what is excluded below them; never
// below 0.
std::int64_t total(const std::vector<std::string>& roots, const std::vector<std::string>& excluded,
                   const SizeStore& store);

// What emptying the given folders deletes: their children, except the
// excluded places; a child that holds an excluded place (a real folder, never
// a link to one) is not deleted itself, its own children are taken instead,
// and so on down to the excluded place. `children` lists a folder's direct
// children as full paths. Duplicates are dropped.
std::vector<std::string> emptyingTargets(
    const std::vector<std::string>& folders, const std::vector<std::string>& excluded,
    const std::function<std::vector<std::string>(const std::string&)>& children);

// The same for items chosen one by one: an item that holds an excluded place
// is replaced by its children (as above); an excluded item is dropped.
std::vector<std::string> deletionTargets(
    const std::vector<std::string>& items, const std::vector<std::string>& excluded,
    const std::function<std::vector<std::string>(const std::string&)>& children);

// Rows of the folder browser as a category shows them: rows of excluded
// places are dropped and every folder row that holds one shows its size less
// the excluded bytes.
void applyToRows(std::vector<Entry>& rows, const std::vector<std::string>& excluded,
                 const SizeStore& store);

}  // namespace kelvara::RootNesting
