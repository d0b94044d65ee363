#pragma once
// The deleter through which a std::unique_ptr owns an object of a C library:
// it hands the object to the library's own function that frees it.
//
//   std::unique_ptr<xmlSchema, TLiberaCom<xmlSchemaFree>> schema(xmlSchemaParse(contexto));

template <auto libera>
struct TLiberaCom {
  template <class T>
  void operator()(T* objeto) const {
    libera(objeto);
  }
};
