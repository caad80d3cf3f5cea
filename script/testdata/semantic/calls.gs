class Left { public void Twice(int a) { } };
class Right { public void Twice(int a) { } };
class Base { public void Inherit(int a) { } };
class C isclass Base
{
  public void H(float x) { }
  public void K(float x, int y) { }
  public void K(int x, float y) { }
  public void M(int x) { }
  public void M(float x) { }
  void Q(void)
  {
    H(1);
    K(1, 1);
    M(1);
    Nope(1);
    H("s");
    me.Nope();
    Inherit(2);
    inherited(1);
  }
};
class Both isclass Left, Right
{
  void R(int a)
  {
    Twice(1);
    inherited(a);
    inherited();
    me.inherited(a);
  }
  native void N(int a) { inherited(a); }
  int w = inherited();
};
