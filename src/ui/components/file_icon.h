// FileIcon: the system's icon for a file or folder, 18 x 18. Paths are bytes;
// they are decoded only to ask the icon provider. A path that does not exist
// gets the generic file icon.
#pragma once

#include <QIcon>
#include <QLabel>

#include <string>

namespace kelvara {

class FileIcon : public QLabel {
    Q_OBJECT
  public:
    static constexpr int kSize = 18;

    explicit FileIcon(const std::string& path, QWidget* parent = nullptr);

    const std::string& path() const { return path_; }
    void setPath(const std::string& path);

    // The icon QFileIconProvider gives for the path; the generic file icon
    // when the path does not exist or the provider has none. Looks at the
    // file (type, and content for ambiguous names).
    static QIcon icon(const std::string& path);

    // The icon from what a listing already knows (folder or not, the name's
    // extension), without touching the disk: for list rows painted on the
    // GUI thread.
    static QIcon iconFor(const std::string& path, bool isDir);

  private:
    std::string path_;
};

}  // namespace kelvara
