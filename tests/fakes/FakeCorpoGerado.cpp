#include "FakeCorpoGerado.h"

#include <algorithm>
#include <memory>

namespace tezmo::fakes {

httplib::ContentProviderWithoutLength CorpoGerado(const std::string& inicio, long long total) {
  auto bloco = std::make_shared<std::string>(inicio);
  bloco->resize(std::max<size_t>(inicio.size(), 256 * 1024), ' ');
  return [bloco, total](size_t enviados, httplib::DataSink& saida) {
    if (static_cast<long long>(enviados) >= total) {
      saida.done();
      return true;
    }
    const size_t n = static_cast<size_t>(std::min<long long>(total - static_cast<long long>(enviados), bloco->size()));
    // The start once, then blanks; a client that went away ends the body.
    return saida.write(enviados == 0 ? bloco->data() : bloco->data() + bloco->size() - n, n);
  };
}

}  // namespace tezmo::fakes
