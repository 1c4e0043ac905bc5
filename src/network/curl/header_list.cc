#include "network/curl/header_list.h"

#include <utility>

namespace ipcam {

HeaderList::HeaderList(const std::vector<std::string>& texts) {
  for (const std::string& text : texts) Append(text);
}

HeaderList::~HeaderList() { curl_slist_free_all(list_); }

HeaderList::HeaderList(HeaderList&& other) noexcept : list_(std::exchange(other.list_, nullptr)) {}

HeaderList& HeaderList::operator=(HeaderList&& other) noexcept {
  if (this != &other) {
    curl_slist_free_all(list_);
    list_ = std::exchange(other.list_, nullptr);
  }
  return *this;
}

void HeaderList::Append(const std::string& text) {
  // On failure libcurl returns null and leaves the list as it was.
  if (curl_slist* longer = curl_slist_append(list_, text.c_str())) list_ = longer;
}

std::vector<std::string> HeaderList::Texts() const {
  std::vector<std::string> texts;
  for (const curl_slist* item = list_; item != nullptr; item = item->next) texts.emplace_back(item->data);
  return texts;
}

}  // namespace ipcam
