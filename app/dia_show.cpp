#include "dia_show.h"

#include "main_window.h"
#include "shell_file_list.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

namespace {
std::function<void(const QString&)>& ExecuteHook() {
  static std::function<void(const QString&)> hook;
  return hook;
}
}  // namespace

void TwDiaShow::SetExecuteHook(std::function<void(const QString& path)> hook) { ExecuteHook() = std::move(hook); }

TwDiaShow::TwDiaShow(TwNorbelPixaLumeMain* main) : QDialog(nullptr), FMain(main) {
  setObjectName(QStringLiteral("wDiaShow"));
  setWindowTitle(QStringLiteral("norbelPixaLume"));
  auto* layout = new QVBoxLayout(this);
  txFileName = new QLabel(this);
  layout->addWidget(txFileName);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
}

void TwDiaShow::Execute() {
  if (!FMain) return;
  const QString path = FMain->lvFiles->firstSelectedPath();
  if (path.isEmpty()) return;
  if (ExecuteHook()) {
    ExecuteHook()(path);
    return;
  }
  txFileName->setText(path);
  exec();
}
