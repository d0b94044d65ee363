#pragma once
// The state a program keeps for its whole run (its settings and data
// modules, the company certificates, the default issuer and state, the
// print system, the program folder, ...) gathered in one object that the
// program creates at the top of main and owns: TContextoPrograma.
//
// Each floor keeps its own share as a part: a struct with a default
// constructor, created the first time it is asked for and destroyed with
// the context, the newest part first. A lower floor cannot name what an
// upper one keeps, so the context holds its parts by type.
//
// The current context is the newest one alive: the program's, or the fresh
// one each test makes. Code that runs with none (a unit test of a routine
// that touches no program state) gets the process's own, made on first use.
//
// The names the system always used (ConfiguracaoNFe, dmTezmoNFeConfiguracao,
// ExecutandoBackup, ...) read the current context through the accessors
// below, so a caller writes them as before.

#include <atomic>
#include <memory>
#include <mutex>
#include <typeindex>
#include <utility>
#include <vector>

class TContextoPrograma {
 public:
  // Becomes the current context until it ends.
  TContextoPrograma();
  // Destroys the parts, the newest first, and makes the context that was
  // current before this one current again. Contexts end in the reverse
  // order of their creation.
  ~TContextoPrograma();
  TContextoPrograma(const TContextoPrograma&) = delete;
  TContextoPrograma& operator=(const TContextoPrograma&) = delete;

  // The part of type T, created on first use; it lives as long as the
  // context. Any thread may ask.
  template <class T>
  T& Parte() {
    std::lock_guard<std::recursive_mutex> trava(trava_);
    for (const TEntrada& entrada : partes_)
      if (entrada.tipo == typeid(T)) return *static_cast<T*>(entrada.valor.get());
    std::shared_ptr<void> valor = std::make_shared<T>();
    T& parte = *static_cast<T*>(valor.get());
    partes_.push_back({typeid(T), std::move(valor)});
    return parte;
  }

  // Ends every part now, the newest first, as the end of the program
  // would; the context stays current, and a part asked for again starts
  // afresh.
  void Esvazia();

  // The newest context alive, or the process's own when there is none.
  static TContextoPrograma& Atual();
  // The process's own, made on first use and ended with the process.
  static TContextoPrograma& DoProcesso();

 private:
  struct TProcesso {};
  explicit TContextoPrograma(TProcesso);

  struct TEntrada {
    std::type_index tipo;
    std::shared_ptr<void> valor;
  };
  std::recursive_mutex trava_;
  std::vector<TEntrada> partes_;
  TContextoPrograma* anterior_ = nullptr;
  bool instalado_ = false;
};

// A name that reads as the owning pointer it always was (`Nome->Membro()`,
// `Nome = std::make_unique<T>()`, `Nome.reset()`, `if (Nome)`), kept in the
// field `Campo` of the part `Parte` of the current context.
template <class Parte, class T, std::unique_ptr<T> Parte::*Campo>
class TPonteiroNoContexto {
 public:
  std::unique_ptr<T>& operator()() const { return TContextoPrograma::Atual().Parte<Parte>().*Campo; }
  T* operator->() const { return (*this)().get(); }
  T& operator*() const { return *(*this)(); }
  explicit operator bool() const { return static_cast<bool>((*this)()); }
  T* get() const { return (*this)().get(); }
  void reset(T* valor = nullptr) const { (*this)().reset(valor); }
  const TPonteiroNoContexto& operator=(std::unique_ptr<T> valor) const {
    (*this)() = std::move(valor);
    return *this;
  }
};

// A name that reads as the plain value it always was (`if (Nome)`,
// `Nome = valor`), kept in the field `Campo` of the part `Parte` of the
// current context.
template <class Parte, class T, T Parte::*Campo>
class TValorNoContexto {
 public:
  T& operator()() const { return TContextoPrograma::Atual().Parte<Parte>().*Campo; }
  operator T&() const { return (*this)(); }
  const TValorNoContexto& operator=(const T& valor) const {
    (*this)() = valor;
    return *this;
  }
};
