class Base {
  public int F(void) { return 1; }
  public void G(void) { }
};
class Other {
  public void O(void) { }
};
class Kid isclass Base, Other {
  int k;
  public int F(void) { return inherited(); }
  public void H(int a) { k = a; }
};
