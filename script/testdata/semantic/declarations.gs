class A
{
  static int F(void) { return 1; }
  int G(Missing m) { return 1; }
  thread int T(void) { return 1; }
  void Q(int a, int a) { }
  static int m;
  int m2; int m2;
  void R(void) { int a; { int a; } int a; }
  int q;
  define int D = q;
  define int E;
  int W(void) { if (1) return 1; else return 2; }
  int V(void) { return; }
  void U(void) { return 1; }
  int P(int a);
  public int P(int a) { return a; }
  final void Z(void) { }
};
class B isclass A { void Z(void) { } };
class Base {};
class Derived isclass Base {};
class Maker { Base Make(Derived d) { return d; } };
