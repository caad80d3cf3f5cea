class Other
{
  int hidden;
  public int shown;
  public define int K = 4;
  public void Pub(void) { }
  void Priv(void) { }
};
static class Settings { public int level; public void Reset(void) { } };
class M
{
  void F(void)
  {
    int i; Other o; object p;
    i = o.shown;
    i = o.hidden;
    i.x;
    p.x;
    o.missing;
    o.Priv();
    o.Pub();
    switch (i) { case Other.K: ; default: ; }
    Other.shown;
    Other.nothing;
    Other;
    i = Settings.level;
    Settings.Reset();
    me;
  }
};
