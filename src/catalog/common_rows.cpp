// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalog/common_rows.h"

namespace kelvara::Catalog::CommonRows {

CleanCategory nodeCaches(std::vector<std::string> folders) {
    return {"node_caches",
            "開発ツール",
            "Node.js パッケージキャッシュ",
            "shippingbox",
            "npm / yarn / pnpm / bun のキャッシュ。",
            Risk::safe,
            CategoryKind::folders,
            std::move(folders),
            true,
            true};
}

CleanCategory android(std::vector<std::string> folders) {
    return {"android",
            "開発ツール",
            "Android SDK / AVD",
            "candybarphone",
            "Android エミュレータイメージや SDK。",
            Risk::caution,
            CategoryKind::folders,
            std::move(folders),
            true,
            false};
}

CleanCategory trash(std::vector<std::string> folders) {
    return {"trash",
            "アプリ / ユーザーデータ",
            "ゴミ箱",
            "trash",
            "ゴミ箱の中身。空にするまで容量は解放されません。",
            Risk::safe,
            CategoryKind::folders,
            std::move(folders),
            true,
            true};
}

CleanCategory exploreHome(const std::string& home) {
    return {"explore_home",
            "探索",
            "ホームフォルダ全体",
            "house",
            "ホーム全体を大きい順に探索 (時間がかかります)。",
            Risk::caution,
            CategoryKind::folders,
            {home},
            false,
            false};
}

}  // namespace kelvara::Catalog::CommonRows
