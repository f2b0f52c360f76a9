#include "dialog_seam.h"

#include <QDesktopServices>

namespace {
DialogAnswerer& Answerer() {
  static DialogAnswerer answerer;
  return answerer;
}
std::function<void(const QUrl&)>& UrlOpener() {
  static std::function<void(const QUrl&)> opener;
  return opener;
}
}  // namespace

void SetDialogAnswerer(DialogAnswerer answerer) { Answerer() = std::move(answerer); }

bool HasDialogAnswerer() { return bool(Answerer()); }

std::optional<DialogAnswer> AskDialogAnswerer(const DialogRequest& request) {
  if (!Answerer()) return std::nullopt;
  DialogAnswerer current = Answerer();  // the answerer may replace itself
  return current(request);
}

TScopedDialogAnswerer::TScopedDialogAnswerer(DialogAnswerer answerer) : FPrevious(Answerer()) {
  Answerer() = std::move(answerer);
}

TScopedDialogAnswerer::~TScopedDialogAnswerer() { Answerer() = std::move(FPrevious); }

TDialogScript::TDialogScript(std::vector<DialogAnswer> answers, int fallbackResult)
    : FAnswers(std::move(answers)), FFallback(fallbackResult), FGuard([this](const DialogRequest& r) {
        DialogRequest copy = r;
        copy.Dialog = nullptr;
        FRequests.push_back(copy);
        if (FNext < FAnswers.size()) return FAnswers[FNext++];
        return DialogAnswer{FFallback, std::nullopt, std::nullopt};
      }) {}

void OpenUrl(const QUrl& url) {
  if (UrlOpener()) {
    UrlOpener()(url);
    return;
  }
  QDesktopServices::openUrl(url);
}

TScopedUrlOpener::TScopedUrlOpener(std::function<void(const QUrl&)> opener) : FPrevious(UrlOpener()) {
  UrlOpener() = std::move(opener);
}

TScopedUrlOpener::~TScopedUrlOpener() { UrlOpener() = std::move(FPrevious); }
