#pragma once
#include <unknwn.h>

// The class object of DBMarlo. One instance lives as long as the module; it
// does not count as a lock on the module (LockServer does).
class ClassFactory : public IClassFactory {
  public:
    static ClassFactory* get();
    static void releaseAll();

    // IUnknown
    STDMETHODIMP QueryInterface(REFIID iid, void** object) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    // IClassFactory
    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID iid, void** object) override;
    STDMETHODIMP LockServer(BOOL lock) override;

  private:
    ClassFactory() = default;
    virtual ~ClassFactory() = default;
};
