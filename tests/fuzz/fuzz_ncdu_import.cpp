// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzzes the reader of ncdu's JSON export: any bytes either fail with a
// message or give a tree whose links hold together (every parent comes
// before its children, folder totals cover their subfolders), and nothing
// crashes, however deep or strange the nesting.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "scan/ncdu_import.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using kelvara::ScanTree;
    ScanTree tree;
    kelvara::NcduImport::Result r =
        kelvara::NcduImport::parse({reinterpret_cast<const char*>(data), size}, tree);
    if (!r.ok) {
        if (r.error.empty()) std::abort();
        return 0;
    }
    if (tree.empty() || !tree.isFolder(tree.root())) std::abort();
    for (ScanTree::Index i = 1; i < tree.size(); ++i) {
        const ScanTree::Node& n = tree.node(i);
        if (n.parent >= i || !tree.isFolder(n.parent)) std::abort();
        if (tree.isFolder(i) && tree.node(n.parent).allocated < n.allocated) std::abort();
        (void)tree.path(i);
    }
    return 0;
}
